/*
 * Makes an outside COM component usable through the program's own IGpiManager and IGpiLine.
 * CreateComGpiManager creates the component's manager, and the wrapper around it turns names into
 * COM strings and back and wraps each opened line. ComRef holds the references, so they are
 * released on every way out. COM must be initialised on the thread that creates the manager.
 */
#include "ComGpiManager.h"

#include "ComGpiInterfaces.h"

#include <new>
#include <string>

namespace {

// Owns one COM reference and releases it exactly once; never AddRefs.
template <class T> class ComRef {
public:
    explicit ComRef(T* p = nullptr) : m_p(p) {}
    ~ComRef() {
        if (m_p)
            m_p->Release();
    }
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;
    T* operator->() const { return m_p; }
    T* get() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }
    // Gives the reference to the caller, who must release it; the destructor then finds null and
    // does nothing.
    T* Detach() {
        T* p = m_p;
        m_p = nullptr;
        return p;
    }

private:
    T* m_p;
};

// 8-bit text in the thread's ANSI code page to a COM string of exactly the
// converted length. Running out of memory is the program's out-of-memory failure.
BSTR ToComString(const std::string& text, const ComApi& api) {
    const int length = static_cast<int>(text.size());
    int wide = 0;
    // MultiByteToWideChar fails on a length of 0, so an empty text skips both conversions and
    // becomes an empty COM string, not a null one.
    if (length > 0) {
        // The first call only measures. The length is passed explicitly, so no terminating zero is
        // counted; SysAllocStringLen adds its own.
        wide = MultiByteToWideChar(CP_THREAD_ACP, 0, text.data(), length, nullptr, 0);
        if (wide <= 0)
            throw std::bad_alloc();
    }
    BSTR result = api.allocString(nullptr, static_cast<UINT>(wide));
    if (!result)
        throw std::bad_alloc();
    if (wide > 0 &&
        MultiByteToWideChar(CP_THREAD_ACP, 0, text.data(), length, result, wide) != wide) {
        api.freeString(result);
        throw std::bad_alloc();
    }
    return result;
}

std::string FromComString(BSTR text) {
    // SysStringLen gives 0 for a null string, so null and empty both become empty text. Going by
    // length also keeps zeros inside the text.
    const int length = static_cast<int>(SysStringLen(text));
    if (length == 0)
        return std::string();
    const int bytes =
        WideCharToMultiByte(CP_THREAD_ACP, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string result(bytes > 0 ? bytes : 0, '\0');
    if (bytes > 0)
        WideCharToMultiByte(CP_THREAD_ACP, 0, text, length, result.data(), bytes, nullptr, nullptr);
    return result;
}

class ComGpiLine : public IGpiLine {
public:
    explicit ComGpiLine(com::IGpiLine* line) : m_line(line) {}
    int32_t ReadLine(int32_t* first, int32_t* second, int32_t* third) override {
        // COM writes to locals, so the caller's values change only when the read succeeded.
        LONG a = 0, b = 0, c = 0;
        const HRESULT status = m_line->ReadLine(&a, &b, &c);
        if (status != S_OK)
            return status == 0 ? 1 : static_cast<int32_t>(status);
        *first = a;
        *second = b;
        *third = c;
        return 0;
    }

private:
    ComRef<com::IGpiLine> m_line;
};

class ComGpiManager : public IGpiManager {
public:
    ComGpiManager(com::IGpiManager* manager, const ComApi& api) : m_manager(manager), m_api(api) {}

    std::unique_ptr<IGpiLine> OpenLine(const std::string& name) override {
        BSTR comName = nullptr;
        try {
            // ToComString throws the same exception for a failed conversion as for lack of memory;
            // both end here.
            comName = ToComString(name, m_api);
        } catch (const std::bad_alloc&) {
            return nullptr; // a name that cannot be converted opens no line
        }
        IUnknown* object = nullptr;
        // The status is not looked at: whether an object came back decides.
        m_manager->OpenLine(comName, &object);
        m_api.freeString(comName);
        // QueryInterface adds a reference of its own for the line, so the object's first one is
        // released here on return.
        ComRef<IUnknown> opened(object);
        if (!opened)
            return nullptr;
        com::IGpiLine* line = nullptr;
        const HRESULT status =
            opened->QueryInterface(com::IID_IGpiLine, reinterpret_cast<void**>(&line));
        ComRef<com::IGpiLine> owned(line);
        if (status != S_OK || !line)
            return nullptr; // the reference, if any, is released with `owned`
        // Detach passes the reference on to the line; with get() both would release it.
        return std::make_unique<ComGpiLine>(owned.Detach());
    }

    int32_t BeginList(int32_t kind) override {
        m_manager->BeginList(kind);
        return 0;
    }

    int32_t NextLine(int32_t* index, std::optional<std::string>* name, int32_t* flags) override {
        LONG i = 0, f = 0;
        BSTR comName = nullptr;
        const HRESULT status = m_manager->NextLine(&i, &comName, &f);
        // The string belongs to this side once returned, so it is freed whatever the status, but
        // copied only on S_OK.
        if (comName) {
            if (status == S_OK)
                *name = FromComString(comName);
            m_api.freeString(comName);
        } else {
            name->reset();
        }
        *index = i;
        *flags = f;
        // S_OK is 0 and S_FALSE is 1, so the status fits the contract's 0 for a line given and
        // anything else for none.
        return static_cast<int32_t>(status);
    }

private:
    ComRef<com::IGpiManager> m_manager;
    ComApi m_api;
};

} // namespace

std::unique_ptr<IGpiManager> CreateComGpiManager(const ComApi& api) {
    com::IGpiManager* manager = nullptr;
    // Judged by the pointer, not the status; CoCreateInstance leaves it null on failure.
    api.createInstance(com::CLSID_GpiManager, nullptr, com::GPI_CLASS_CONTEXT, com::IID_IGpiManager,
                       reinterpret_cast<void**>(&manager));
    if (!manager)
        return nullptr;
    return std::make_unique<ComGpiManager>(manager, api);
}
