/*
 * Mirror pixels reach X11 windows through one shared memory segment: Put asks the enlargement
 * cache for a band, the cache gets its memory from Room, and the server copies the band from there
 * into the window. The server reads the segment after the program has moved on, so the segment may
 * be rewritten or unmapped only once WaitForServer has seen the answer to a request sent after the
 * last put. The output is built on the first Get and released by a post routine.
 */
#include "MirrorOutput.h"

#include "BoardPicture.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <unordered_map>

namespace {

// Above this the enlargement is put in bands (a mirror covering a screen).
constexpr size_t SEGMENT_MAX = 8u << 20;

// The enlargement is kept in the segment the server reads it from.
class X11MirrorOutput final : public MirrorOutput, private EnlargementCache::Storage {
public:
    explicit X11MirrorOutput(xcb_connection_t* connection) : m_c(connection) {}
    ~X11MirrorOutput() override { Detach(); }

    // Replaces the segment with one of `bytes`. The old one goes first, so after a failure there
    // is none, and with the capacity back at 0 the next Room tries again.
    bool Attach(size_t bytes) {
        Detach();
        const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        if (id < 0)
            return false;
        void* address = shmat(id, nullptr, 0);
        // shmat reports failure as -1, not as null.
        if (address == reinterpret_cast<void*>(-1)) {
            shmctl(id, IPC_RMID, nullptr);
            return false;
        }
        // The checked request waits for the server's verdict, so a refused segment shows here and
        // not at the first put.
        const xcb_shm_seg_t segment = xcb_generate_id(m_c);
        xcb_generic_error_t* error = xcb_request_check(
            m_c, xcb_shm_attach_checked(m_c, segment, static_cast<uint32_t>(id), 0));
        // Gone with the last attachment (the program's and the server's).
        shmctl(id, IPC_RMID, nullptr);
        if (error) {
            std::free(error);
            shmdt(address);
            return false;
        }
        m_pixels = static_cast<uint8_t*>(address);
        m_segment = segment;
        m_capacity = bytes;
        return true;
    }

    void Put(QWidget* window, const QImage& picture, int scale, const QRect& part,
             QPoint at) override {
        // The pointer stays valid through the loop: map elements don't move when others are added,
        // and only Forget erases one.
        const Target* target = TargetOf(window);
        if (!target || part.isEmpty())
            return;
        const auto* pixels = reinterpret_cast<const uint32_t*>(picture.constBits());
        const auto generation = static_cast<uint64_t>(picture.cacheKey());
        const size_t rowBytes = static_cast<size_t>(part.width()) * 4;
        // At 3840 pixels a row takes 15360 bytes, so a band has 546 rows and a part 2160 high goes
        // in bands of 546, 546, 546 and 522. The empty check above keeps the divisor from being 0;
        // a row longer than the limit still gets a band of one.
        const int bandRows = static_cast<int>(std::max<size_t>(1, SEGMENT_MAX / rowBytes));
        for (int top = part.top(); top <= part.bottom(); top += bandRows) {
            const PixelRect band{part.left(), top, part.width(),
                                 std::min(bandRows, part.bottom() + 1 - top)};
            std::ptrdiff_t stride = 0;
            if (!m_cache.Get(pixels, generation, scale, band, &stride))
                return;
            PutFromCache(*target, band, at + QPoint(0, top - part.top()));
        }
    }

    // `area` must not be empty: X11 takes a width or height of 0 as "up to the window's edge".
    void Clear(QWidget* window, const QRect& area) override {
        if (const Target* target = TargetOf(window))
            xcb_clear_area(m_c, 0, target->window, static_cast<int16_t>(area.x()),
                           static_cast<int16_t>(area.y()), static_cast<uint16_t>(area.width()),
                           static_cast<uint16_t>(area.height()));
    }

    // A mirror that was never painted has no entry, which is fine here.
    void Forget(QWidget* window) override {
        const auto it = m_targets.find(window);
        if (it == m_targets.end())
            return;
        xcb_free_gc(m_c, it->second.gc);
        m_targets.erase(it);
    }

private:
    struct Target {
        xcb_window_t window;
        xcb_gcontext_t gc;
        uint8_t depth;
    };
    // Finds or makes the window's entry. Qt can give a widget a new native window, so the id is
    // compared as well. The depth costs a round trip, made once per native window that is
    // accepted.
    const Target* TargetOf(QWidget* window) {
        const auto id = static_cast<xcb_window_t>(window->winId());
        auto it = m_targets.find(window);
        if (it != m_targets.end() && it->second.window == id)
            return &it->second;
        if (it != m_targets.end())
            Forget(window); // a new native window under the same widget
        xcb_get_geometry_reply_t* geometry =
            xcb_get_geometry_reply(m_c, xcb_get_geometry(m_c, id), nullptr);
        if (!geometry)
            return nullptr;
        const uint8_t depth = geometry->depth;
        std::free(geometry);
        // The enlargement has 32-bit pixels, which suits these two depths.
        if (depth != 24 && depth != 32)
            return nullptr;
        const xcb_gcontext_t gc = xcb_generate_id(m_c);
        // Keeps the server from sending exposure events for copies made with this context.
        const uint32_t noExposures = 0;
        xcb_create_gc(m_c, gc, id, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
        return &(m_targets[window] = Target{id, gc, depth});
    }

    // Room for the cache's next enlargement: once the server is done with what
    // the segment held.
    uint8_t* Room(size_t bytes) override {
        // Needed even when the segment is large enough: a put still queued would otherwise show
        // the new pixels in the old place.
        WaitForServer();
        if (bytes > m_capacity && !Attach(bytes))
            return nullptr;
        return m_pixels;
    }

    // `part` of what the cache holds, to `at` in the window.
    void PutFromCache(const Target& target, const PixelRect& part, QPoint at) {
        const PixelRect& held = m_cache.Area();
        // The server takes the row length from the held width, so the cached rows must lie without
        // gaps from the segment's start. With the held area at 100,50 and the part at 130,60, it
        // reads from 30,10.
        xcb_shm_put_image(
            m_c, target.window, target.gc, static_cast<uint16_t>(held.width),
            static_cast<uint16_t>(held.height), static_cast<uint16_t>(part.x - held.x),
            static_cast<uint16_t>(part.y - held.y), static_cast<uint16_t>(part.width),
            static_cast<uint16_t>(part.height), static_cast<int16_t>(at.x()),
            static_cast<int16_t>(at.y()), target.depth, XCB_IMAGE_FORMAT_Z_PIXMAP, 0, m_segment, 0);
        xcb_flush(m_c);
        // One request after this turn's puts tells when the server is done
        // with the segment; its answer is long there when the next lap comes.
        if (!m_unsynced) {
            m_unsynced = true;
            // Runs when the event loop is next reached; further puts of this turn find the flag
            // set and queue nothing.
            QMetaObject::invokeMethod(
                qApp, [this] { AskWhenDone(); }, Qt::QueuedConnection);
        }
    }

    void AskWhenDone() {
        if (!m_unsynced)
            return;
        m_unsynced = false;
        // An earlier answer is collected first, so at most one is outstanding.
        if (m_hasPending)
            std::free(xcb_get_input_focus_reply(m_c, m_pending, nullptr));
        // The focus itself is of no interest: the server handles a connection's requests in order,
        // so the answer means that the puts before it are done.
        m_pending = xcb_get_input_focus(m_c);
        m_hasPending = true;
        xcb_flush(m_c);
    }

    void WaitForServer() {
        AskWhenDone(); // puts of this turn: asked now
        if (m_hasPending) {
            std::free(xcb_get_input_focus_reply(m_c, m_pending, nullptr));
            m_hasPending = false;
        }
    }

    void Detach() {
        if (!m_pixels)
            return;
        // The server must have finished reading before the memory goes.
        WaitForServer();
        xcb_shm_detach(m_c, m_segment);
        xcb_flush(m_c);
        shmdt(m_pixels);
        m_pixels = nullptr;
        m_capacity = 0;
    }

    xcb_connection_t* m_c;
    uint8_t* m_pixels = nullptr;
    size_t m_capacity = 0;
    xcb_shm_seg_t m_segment = 0;
    EnlargementCache m_cache{this, SEGMENT_MAX};
    // Meaningful only while m_hasPending is set.
    xcb_get_input_focus_cookie_t m_pending{};
    bool m_hasPending = false;
    bool m_unsynced = false; // puts since the last request for an answer
    std::unordered_map<QWidget*, Target> m_targets;
};

std::unique_ptr<X11MirrorOutput>& Instance() {
    static std::unique_ptr<X11MirrorOutput> instance;
    return instance;
}

// While the connection is still there.
void Release() {
    Instance().reset();
}

} // namespace

// The first call decides for the whole run: after a failure, later calls return null without
// trying again.
MirrorOutput* MirrorOutput::Get() {
    static bool tried = false;
    if (tried)
        return Instance().get();
    tried = true;
    if (!qGuiApp || QGuiApplication::platformName() != QLatin1String("xcb") ||
        qGuiApp->devicePixelRatio() != 1.0)
        return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return nullptr;
    const xcb_query_extension_reply_t* shm = xcb_get_extension_data(connection, &xcb_shm_id);
    if (!shm || !shm->present)
        return nullptr;
    // The first segment has room for the picture at scale 1; Room replaces it when more is needed.
    auto output = std::make_unique<X11MirrorOutput>(connection);
    // A server on another machine can't see this one's memory.
    if (!output->Attach(static_cast<size_t>(BOARD_WIDTH) * BOARD_HEIGHT * 4))
        return nullptr;
    Instance() = std::move(output);
    qAddPostRoutine(Release);
    return Instance().get();
}
