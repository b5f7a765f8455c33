#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>

#include <string>

class QWidget;

namespace qm::app {

// One window per vault: a second start of the program asks the running one
// to come forward, through a local socket in the user's runtime folder
// (private to the user), and ends, without asking for the password again.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // serverName: a socket path (ServerName) or a plain name.
    explicit SingleInstance(QString serverName, QObject* parent = nullptr);

    // The socket of the vault in dataDir, in the user's runtime folder.
    static QString ServerName(const std::string& dataDir);

    // True when a running start answers at the socket: it has been asked to
    // come forward, and this one should end.
    bool AskRunningToComeForward();
    // Answers later starts from now on (ComeForwardRequested). A socket left
    // by a start that was killed is taken over. False when it cannot listen:
    // the program runs all the same, only without this.
    bool Listen();

    // What a request does: the dialog that has the program's attention (the
    // password asked for), or else window, shown, raised and activated.
    static void BringForward(QWidget* window);

signals:
    void ComeForwardRequested();

private:
    QString serverName_;
    QLocalServer server_;
};

}  // namespace qm::app
