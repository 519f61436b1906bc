#pragma once
// "Configure Wi-Fi on several devices..." as a person uses it: opened from the list's menu, its
// rows' check boxes clicked, its table read column by column.

#include "app/rollout_dialog.h"
#include "window_driver.h"
#include "window_widgets.h"

#include <QSpinBox>
#include <QTest>
#include <QTreeWidget>

namespace nimbrel::testing {

// The list's menu opened with a right click, then its entry; the dialog once it is shown
// (nullptr when it did not open).
inline WifiRolloutDialog* openRolloutDialog(TForm1& window)
{
    WindowDriver(window).chooseFromListMenu("MenuItem5");
    auto* dialog = window.findChild<WifiRolloutDialog*>(QStringLiteral("RolloutDialog"));
    return dialog != nullptr && QTest::qWaitForWindowExposed(dialog) ? dialog : nullptr;
}

// A field clicked, then the text typed into it.
inline void typeInto(QWidget* dialog, const char* edit, const QString& text)
{
    auto* field = child<QLineEdit>(*dialog, edit);
    QTest::mouseClick(field, Qt::LeftButton);
    QTest::keyClicks(field, text);
}

// Where a person clicks a row's check box.
inline void clickCheckBox(QTreeWidget* tree, int row)
{
    const QRect rect = tree->visualItemRect(tree->topLevelItem(row));
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                      QPoint(rect.left() + 12, rect.center().y()));
}

// "Devices at a time" typed in: its text selected and replaced, key by key.
inline void typeDevicesAtATime(QWidget& dialog, const QString& keys)
{
    auto* box = child<QSpinBox>(dialog, "sb_rollout_parallel");
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(box, keys);
}

// The texts of one column, row by row.
inline QStringList treeColumn(QTreeWidget* tree, int column)
{
    QStringList texts;
    for (int row = 0; row < tree->topLevelItemCount(); ++row)
        texts << tree->topLevelItem(row)->text(column);
    return texts;
}

} // namespace nimbrel::testing
