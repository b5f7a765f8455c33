#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>

class QEvent;

namespace qm::app {

// Says when the program has had no input for a while: no key, mouse button,
// mouse movement, wheel, touch or pen in any of its windows. An event
// filter on the application object restarts a single-shot timer at every
// input; Idle comes when it runs out. Only input from the window system
// counts: events the program or Qt make up themselves are not the user's.
// An interval of zero never fires.
class IdleWatch : public QObject {
    Q_OBJECT
public:
    explicit IdleWatch(QObject* parent = nullptr);
    ~IdleWatch() override;

    void SetInterval(std::chrono::milliseconds interval);
    std::chrono::milliseconds Interval() const { return interval_; }

    // Watches from now on (again); Stop pauses the watch until the next Start.
    void Start();
    void Stop();
    bool Watching() const { return watching_; }
    // How long until Idle comes, unless there is input first; negative when
    // it will not come.
    std::chrono::milliseconds Remaining() const;

    // True for the events that show someone is using the program.
    static bool IsInput(const QEvent* event);

signals:
    void Idle();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Restart();

    QTimer timer_;
    std::chrono::milliseconds interval_{0};
    bool watching_ = false;
};

}  // namespace qm::app
