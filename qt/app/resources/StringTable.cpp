/*
 * Looks up interface texts by id; the ampersand marks the menu's access key.
 */
#include "Resources.h"

QString LoadStringResource(int id) {
    switch (id) {
    case IDS_ABOUTBOX:
        return QStringLiteral("&About Zentrel...");
    default:
        return QString();
    }
}
