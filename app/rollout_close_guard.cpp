#include "app/rollout_close_guard.h"

#include "app/guarded.h"
#include "app/message_dialog.h"
#include "session/rollout_run.h"
#include "util/scoped_flag.h"

#include <QCloseEvent>
#include <QTimer>
#include <QWidget>

namespace nimbrel {

RolloutCloseGuard::RolloutCloseGuard(RolloutRun& rollout, QWidget* window)
    : QObject(window), rollout_(rollout), window_(window)
{
    window->installEventFilter(this);
    connect(&rollout_, &RolloutRun::finished, this, &RolloutCloseGuard::rolloutFinished);
}

bool RolloutCloseGuard::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != window_ || event->type() != QEvent::Close || !rollout_.isRunning())
        return false;
    bool mayClose = false;
    runGuarded([&] { mayClose = askToClose(); });
    event->setAccepted(mayClose);
    return !mayClose;
}

bool RolloutCloseGuard::askToClose()
{
    if (closeAfterRollout_)
        return false;
    {
        // The devices being written go on while the question is open, but no other begins:
        // the user asked to stop, however long the answer takes.
        const ScopedFlag asking(asking_);
        rollout_.setHeld(true);
        const DialogAnswer answer = MessageDialog(
            rollout_.inFlightCount() > 1
                ? QStringLiteral("A roll-out is writing the devices' settings. Stop after the "
                                 "devices being written and close?")
                : QStringLiteral("A roll-out is writing the devices' settings. Stop after the "
                                 "device being written and close?"),
            DialogKind::Confirmation, DialogButtons::OkCancel);
        if (answer == DialogAnswer::Ok) {
            closeAfterRollout_ = true;
            rollout_.cancel();
        }
        rollout_.setHeld(false);
    }
    // Ended while the question was open, or by the cancel itself: nothing is being written.
    return closeAfterRollout_ && !rollout_.isRunning();
}

void RolloutCloseGuard::rolloutFinished()
{
    // From the event loop: the roll-out and its dialog finish their own handling first. While
    // the question is still being answered, the close in progress does it.
    if (closeAfterRollout_ && !asking_)
        QTimer::singleShot(0, window_, &QWidget::close);
}

} // namespace nimbrel
