#pragma once

#include <QFont>
#include <QRect>
#include <QString>

#include <map>
#include <vector>

class QDialog;
class QWidget;

enum class ControlKind { Label, Edit, Button, DefaultButton, DropDownList };

// Control styles, combined as flags.
enum ControlStyle : unsigned {
    StyleNone = 0,
    StyleReadOnly = 1u << 0,
    StyleAutoHScroll = 1u << 1,
    StyleTabStop = 1u << 2,
    StyleBorder = 1u << 3,
    StyleDigitsOnly = 1u << 4,
    StyleMultiLine = 1u << 5,
    StyleVScroll = 1u << 6,
    StyleNoScrollBars = 1u << 7,
    StyleHidden = 1u << 8, // not shown with the dialog (NOT WS_VISIBLE)
};

// One control of a dialog template; position and size are in dialog units.
struct ControlTemplate {
    int id; // -1 for labels that nothing refers to
    ControlKind kind;
    const char* text;
    int x, y, width, height;
    unsigned style;
};

struct DialogTemplate {
    int id;
    const char* caption;
    int width, height; // client size in dialog units
    const char* fontFace;
    int fontPointSize;
    std::vector<ControlTemplate> controls;
};

// Dialog units to pixels: horizontal units are a quarter of the font's average
// character width, vertical units an eighth of its height.
struct DialogBaseUnits {
    int x, y;
};
DialogBaseUnits BaseUnitsOf(const QFont& font);
QRect DialogUnitsToPixels(const QRect& units, DialogBaseUnits base);
QFont DialogFont(const char* face, int pointSize);

// The controls of a built dialog by their ids.
class ControlMap {
public:
    QWidget* Control(int id) const;
    template <class T> T* As(int id) const { return qobject_cast<T*>(Control(id)); }
    void Add(int id, QWidget* w) { m_controls[id] = w; }

private:
    std::map<int, QWidget*> m_controls;
};

// Creates the template's controls as children of `dialog` at their positions,
// sets the dialog's font, caption and client size, and returns the controls by id.
ControlMap BuildDialog(QDialog* dialog, const DialogTemplate& tmpl);
