#pragma once
// Closing the window while a roll-out writes: quitting between two messages would leave a device
// with part of its new files. The guard asks whether to stop after the devices being written; on
// yes the roll-out is cancelled and the window closes once it has ended, on no it carries on.
// While the question is open no further device begins.

#include <QObject>

class QWidget;

namespace nimbrel {

class RolloutRun;

class RolloutCloseGuard : public QObject {
    Q_OBJECT
public:
    RolloutCloseGuard(RolloutRun& rollout, QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // True when the close may go ahead now.
    bool askToClose();
    void rolloutFinished();

    RolloutRun& rollout_;
    QWidget* window_;
    // The user agreed to close once the running roll-out has finished its devices in flight.
    bool closeAfterRollout_ = false;
    bool asking_ = false;
};

} // namespace nimbrel
