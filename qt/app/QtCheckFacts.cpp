/*
 * Fills a CheckFacts with callbacks into the lock, display, key and font code. Nothing is looked
 * up here; each callback does its work when called, so its answer is current at that moment.
 */
#include "QtCheckFacts.h"

#include "BackgroundKeys.h"

#include "BoardFont.h"
#include "DisplayCheck.h"
#include "InstanceLock.h"
#include "qt/app/LockFolder.h"
#include "VirtualKeys.h"

#include <QFontInfo>

CheckFacts QtCheckFacts() {
    CheckFacts facts;
    facts.runningHolder = [](const std::string& path) {
        return InstanceLock::Holder(InstanceLockFolder(), path);
    };
    facts.screens = [] { return DisplayScreenArea(); };
    facts.keyName = [](int32_t code) { return KeyName(code); };
    facts.backgroundKeysProblem = [] { return BackgroundKeys::Problem(); };
    facts.fontUsed = [](const std::string& face, int32_t height, bool bold) {
        const QFont font = BoardFont(QString::fromLocal8Bit(face.c_str()), height, bold);
        // The family is the one Qt matched, which may differ from `face`; the size is the one
        // BoardFont requested. A height of -20 ends in "20 px".
        return QFontInfo(font).family().toStdString() + " " + std::to_string(font.pixelSize()) +
               " px";
    };
    return facts;
}
