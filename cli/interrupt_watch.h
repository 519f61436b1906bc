#pragma once
// Ctrl-C while a roll-out runs: the first one (SIGINT; Ctrl+C or Ctrl+Break on Windows) reaches
// the owner's thread as interrupted(), so the device being written can finish its set; a second
// one ends the program as usual.

#include <QObject>

#include <memory>

namespace nimbrel::cli {

class InterruptWatch : public QObject {
    Q_OBJECT
public:
    explicit InterruptWatch(QObject* parent = nullptr);
    ~InterruptWatch() override;

Q_SIGNALS:
    void interrupted();

private:
    struct Native;
    std::unique_ptr<Native> native_;
};

} // namespace nimbrel::cli
