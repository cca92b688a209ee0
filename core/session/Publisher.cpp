#include "Publisher.h"

#include "BoardLayout.h"
#include "RunJournal.h"

namespace {

// The last run's lap log for the web view, or just the header while there is
// no run.
class LastRunPieces : public BoardWebView::LapPieces {
public:
    bool Open(const std::string& path) {
        std::string why;
        const LapLogReader::Outcome outcome = m_log.Open(path, 0, &why);
        m_headerOnly = outcome == LapLogReader::NoRun;
        return outcome != LapLogReader::CantRead;
    }
    bool Next(std::string* piece) override {
        if (!m_headerOnly)
            return m_log.Next(piece);
        *piece = m_headerSent ? "" : RunJournal::CSV_HEADER;
        m_headerSent = true;
        return !piece->empty();
    }
    std::string Note() const override {
        return m_headerOnly ? std::string() : RunJournal::FailedRunNote(m_log.RunInfo());
    }

private:
    LapLogReader m_log;
    bool m_headerOnly = false;
    bool m_headerSent = false;
};

} // namespace

BoardWebView::LapsSource LapLogOfLastRun(const std::string& journalPath) {
    return [journalPath]() -> std::unique_ptr<BoardWebView::LapPieces> {
        auto pieces = std::make_unique<LastRunPieces>();
        if (!pieces->Open(journalPath))
            return nullptr;
        return pieces;
    };
}

Publisher::Publisher(EventLoop& loop, const BoardOutput& board, std::function<BoardState()> state,
                     std::function<void()> beforePublish)
    : m_loop(loop), m_board(board), m_state(std::move(state)),
      m_beforePublish(std::move(beforePublish)) {}

Publisher::~Publisher() = default;

bool Publisher::Start(const std::string& where, const std::string& journalPath,
                      const std::string& secret, BoardWebView::ControlSink control,
                      std::string* error, std::vector<std::pair<int, std::string>> stations) {
    auto web = std::make_unique<BoardWebView>();
    if (!journalPath.empty())
        web->SetLapsSource(LapLogOfLastRun(journalPath)); // read on its download thread
    // Made on the web view's thread, and only for a client that wants it.
    web->SetOverlayMaker([](const uint32_t* pixels, const BoardState& state, uint32_t* overlay) {
        BoardOverlay(pixels, state.teams, state.colours, overlay);
    });
    if (control)
        web->SetControl(secret, std::move(control), std::move(stations));
    if (!web->Listen(where, error))
        return false;
    m_web = std::move(web);
    m_pending = false;
    Changed();
    return true;
}

void Publisher::Changed() {
    if ((!m_web && !m_sink) || m_pending)
        return;
    m_pending = true;
    m_loop.RunLater([this] {
        if (m_pending) // not published already, for an answer
            PublishNow();
    });
}

void Publisher::PublishNow() {
    m_pending = false;
    if (m_beforePublish)
        m_beforePublish(); // nothing is shown before it is written
    if (!m_web) {
        if (m_sink)
            m_sink(m_state());
        return;
    }
    // Black unless the board has a picture; the buffer is kept between turns.
    m_pixels.resize(static_cast<size_t>(BOARD_WIDTH) * BOARD_HEIGHT);
    m_board.CopyPixels(m_pixels.data());
    if (m_observer)
        m_observer();
    BoardState state = m_state();
    if (m_sink)
        m_sink(state);
    m_web->Publish(m_pixels.data(), nullptr, std::move(state));
}

void Publisher::Answer(uint64_t id, int status, std::string body) {
    if (!m_web)
        return;
    // What the command did is published before it is answered: a client that
    // reads /state.json once it has the answer sees the answer's effect.
    if (m_pending)
        PublishNow();
    m_web->AnswerControl(id, status, std::move(body));
}
