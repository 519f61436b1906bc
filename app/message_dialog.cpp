/*
 * Shows a modal message box for a kind and a set of buttons and returns the button that ended it.
 * A hook set through setMessageDialogHook answers in its place, so no box appears while one is
 * set.
 */
#include "app/message_dialog.h"

#include <QApplication>
#include <QMessageBox>

namespace nimbrel {

namespace {

MessageDialogHook& hook()
{
    // A function-local static: a single hook for the whole program, made on first use and empty
    // until a replacement is set.
    static MessageDialogHook current;
    return current;
}

QMessageBox::Icon iconOf(DialogKind kind)
{
    switch (kind) {
    case DialogKind::Warning:
        return QMessageBox::Warning;
    case DialogKind::Error:
        return QMessageBox::Critical;
    case DialogKind::Information:
        return QMessageBox::Information;
    case DialogKind::Confirmation:
        return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

} // namespace

QString dialogCaption(DialogKind kind)
{
    switch (kind) {
    case DialogKind::Warning:
        return QStringLiteral("Warning");
    case DialogKind::Error:
        return QStringLiteral("Error");
    case DialogKind::Information:
        return QStringLiteral("Information");
    case DialogKind::Confirmation:
        return QStringLiteral("Confirm");
    }
    return {};
}

DialogAnswer MessageDialog(const QString& text, DialogKind kind, DialogButtons buttons)
{
    // A set hook takes over entirely, and no box is built.
    if (hook())
        return hook()(text, kind, buttons);
    const bool withCancel = buttons == DialogButtons::OkCancel;
    QMessageBox box(iconOf(kind), dialogCaption(kind), text,
                    withCancel ? QMessageBox::Ok | QMessageBox::Cancel : QMessageBox::Ok,
                    QApplication::activeWindow());
    box.setObjectName(QStringLiteral("MessageDialog"));
    // Texts carry what devices send (identifiers, addresses): never markup to render.
    box.setTextFormat(Qt::PlainText);
    // Cancel is the default, so pressing Enter on a confirmation does not agree to it.
    if (withCancel)
        box.setDefaultButton(QMessageBox::Cancel);
    // Any ending other than Ok counts as Cancel.
    return box.exec() == QMessageBox::Ok ? DialogAnswer::Ok : DialogAnswer::Cancel;
}

MessageDialogHook setMessageDialogHook(MessageDialogHook replacement)
{
    // Returns the hook it replaced, so a caller can put it back later.
    return std::exchange(hook(), std::move(replacement));
}

} // namespace nimbrel
