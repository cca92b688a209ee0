#pragma once

#include "IGpiManager.h"

// Puts the program's built-in sources beside an outside GPI manager: names with a
// built-in prefix ("udp:", "serial:") go to the built-in sources, all others to the
// outside manager. A listing gives the outside manager's names, then the built-in
// ones. Either part may be null.
class CompositeGpiManager : public IGpiManager {
public:
    CompositeGpiManager(std::unique_ptr<IGpiManager> outside, std::unique_ptr<IGpiManager> builtin);

    std::unique_ptr<IGpiLine> OpenLine(const std::string& name) override;
    int32_t BeginList(int32_t kind) override;
    int32_t NextLine(int32_t* index, std::optional<std::string>* name, int32_t* flags) override;

    std::string LastOpenError() const override { return m_lastError; }

    static bool IsBuiltinName(const std::string& name);

private:
    std::unique_ptr<IGpiManager> m_outside;
    std::unique_ptr<IGpiManager> m_builtin;
    bool m_listingOutside = false;
    std::string m_lastError;
};
