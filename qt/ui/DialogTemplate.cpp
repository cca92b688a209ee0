/*
 * Turns a static dialog template into live Qt widgets, laid out as a classic Windows dialog would
 * be. BuildDialog first sets the font, then measures it for the base units that convert every
 * template rectangle to pixels. Each control is then created as a child of the dialog, placed,
 * linked into the tab order and entered in the returned map. The dialog owns the widgets; the map
 * holds plain pointers that are valid only while those widgets live.
 */
#include "DialogTemplate.h"

#include <QComboBox>
#include <QDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>

#include <algorithm>

namespace {

// Rounds to nearest, halves away from zero, for a positive denominator: 7 * 6 / 4 gives (42 + 2) /
// 4 = 11, and -7 gives -11. The product is 64-bit so that it cannot overflow.
int MulDiv(int value, int numerator, int denominator) {
    const long long product = static_cast<long long>(value) * numerator;
    const long long half = denominator / 2;
    return static_cast<int>(product >= 0 ? (product + half) / denominator
                                         : (product - half) / denominator);
}

QWidget* MakeControl(const ControlTemplate& c, QDialog* dialog) {
    const QString text = QString::fromLatin1(c.text ? c.text : "");
    QWidget* widget = nullptr;
    switch (c.kind) {
    case ControlKind::Label: {
        auto* label = new QLabel(text, dialog);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        widget = label;
        break;
    }
    case ControlKind::Edit:
        if (c.style & StyleMultiLine) {
            auto* edit = new QPlainTextEdit(dialog);
            edit->setReadOnly(c.style & StyleReadOnly);
            edit->setLineWrapMode(QPlainTextEdit::NoWrap);
            if (c.style & StyleNoScrollBars) {
                edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
                edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            }
            edit->setFrameShape((c.style & StyleBorder) ? QFrame::StyledPanel : QFrame::NoFrame);
            edit->setPlainText(text);
            widget = edit;
        } else {
            auto* edit = new QLineEdit(text, dialog);
            edit->setReadOnly(c.style & StyleReadOnly);
            edit->setFrame(c.style & StyleBorder);
            // The pattern also accepts an empty field, so whoever reads the number must handle
            // empty text.
            if (c.style & StyleDigitsOnly)
                edit->setValidator(
                    new QRegularExpressionValidator(QRegularExpression("[0-9]*"), edit));
            widget = edit;
        }
        break;
    case ControlKind::Button:
    case ControlKind::DefaultButton: {
        auto* button = new QPushButton(text, dialog);
        // Only a default button answers Enter by itself.
        button->setAutoDefault(false);
        button->setDefault(c.kind == ControlKind::DefaultButton);
        widget = button;
        break;
    }
    case ControlKind::DropDownList: {
        auto* combo = new QComboBox(dialog);
        combo->setEditable(false);
        widget = combo;
        break;
    }
    }
    // Without the tab-stop style a control still takes the focus by click, except a label, which
    // never does.
    widget->setFocusPolicy((c.style & StyleTabStop)       ? Qt::StrongFocus
                           : c.kind == ControlKind::Label ? Qt::NoFocus
                                                          : Qt::ClickFocus);
    return widget;
}

} // namespace

QFont DialogFont(const char* face, int pointSize) {
    static const bool substituted = [] {
        QFont::insertSubstitutions("MS Shell Dlg", {"Tahoma", "Liberation Sans", "DejaVu Sans"});
        return true;
    }();
    (void)substituted;
    QFont font(QString::fromLatin1(face));
    font.setPointSize(pointSize);
    return font;
}

DialogBaseUnits BaseUnitsOf(const QFont& font) {
    const QFontMetrics metrics(font);
    const int width =
        metrics.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // Half the mean width of an upper and lower case pair, rounded: a width of 338 gives 13, then
    // (13 + 1) / 2 = 7.
    return {(width / 26 + 1) / 2, metrics.height()};
}

// Converts the edges and subtracts, rather than scaling the size, so controls that touch in the
// template also touch in pixels. With base.x 6, x 1 and width 1 give edges 2 and 3, thus width 1;
// scaled alone, the width would become 2 and overlap the neighbour.
QRect DialogUnitsToPixels(const QRect& units, DialogBaseUnits base) {
    const int left = MulDiv(units.left(), base.x, 4);
    const int top = MulDiv(units.top(), base.y, 8);
    const int right = MulDiv(units.left() + units.width(), base.x, 4);
    const int bottom = MulDiv(units.top() + units.height(), base.y, 8);
    return QRect(left, top, right - left, bottom - top);
}

QWidget* ControlMap::Control(int id) const {
    auto it = m_controls.find(id);
    return it == m_controls.end() ? nullptr : it->second;
}

ControlMap BuildDialog(QDialog* dialog, const DialogTemplate& tmpl) {
    const QFont font = DialogFont(tmpl.fontFace, tmpl.fontPointSize);
    dialog->setFont(font);
    dialog->setWindowTitle(QString::fromLatin1(tmpl.caption));
    const DialogBaseUnits base = BaseUnitsOf(font);
    dialog->resize(DialogUnitsToPixels(QRect(0, 0, tmpl.width, tmpl.height), base).size());

    ControlMap map;
    QWidget* previousTabStop = nullptr;
    for (const ControlTemplate& c : tmpl.controls) {
        QWidget* widget = MakeControl(c, dialog);
        QRect geometry = DialogUnitsToPixels(QRect(c.x, c.y, c.width, c.height), base);
        if (c.kind == ControlKind::DropDownList) {
            // A drop-down list's height in a template is the height of the open
            // list; the closed control is as high as its font needs.
            auto* combo = static_cast<QComboBox*>(widget);
            const int itemHeight = std::max(1, combo->fontMetrics().height());
            // Needs the template height, so it comes before the height is replaced below. A list
            // 80 pixels high with 16-pixel items shows 80 / 16 - 1 = 4 rows.
            combo->setMaxVisibleItems(std::max(1, geometry.height() / itemHeight - 1));
            geometry.setHeight(combo->sizeHint().height());
        }
        widget->setGeometry(geometry);
        // An explicit hide keeps the control hidden when the dialog is shown.
        if (c.style & StyleHidden)
            widget->hide();
        widget->setProperty("controlId", c.id);
        if (c.style & StyleTabStop) {
            if (previousTabStop)
                QWidget::setTabOrder(previousTabStop, widget);
            previousTabStop = widget;
        }
        // Controls with a negative id cannot be looked up; for a repeated id the last control
        // wins.
        if (c.id >= 0)
            map.Add(c.id, widget);
    }
    return map;
}
