#include "single_instance.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QWidget>

#include <utility>

namespace qm::app {
namespace {

// How long a start waits for the running one to take its request.
constexpr int kAnswerMs = 2000;

}  // namespace

SingleInstance::SingleInstance(QString serverName, QObject* parent)
    : QObject(parent), serverName_(std::move(serverName)) {
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_.nextPendingConnection()) {
            // A connection is the whole request: nothing is read from it.
            socket->disconnectFromServer();
            socket->deleteLater();
            emit ComeForwardRequested();
        }
    });
}

QString SingleInstance::ServerName(const std::string& dataDir) {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) folder = QDir::tempPath();
    // One window per vault: another data folder is another vault.
    const QByteArray vault =
        QCryptographicHash::hash(QByteArray::fromStdString(dataDir), QCryptographicHash::Sha256)
            .toHex()
            .left(16);
    return folder + QStringLiteral("/quillmoor-") + QString::fromLatin1(vault) + QStringLiteral(".socket");
}

bool SingleInstance::AskRunningToComeForward() {
    QLocalSocket socket;
    socket.connectToServer(serverName_);
    if (!socket.waitForConnected(kAnswerMs)) return false;
    // The running start takes the request once it has accepted the connection;
    // it closes it then.
    socket.waitForDisconnected(kAnswerMs);
    return true;
}

bool SingleInstance::Listen() {
    if (server_.listen(serverName_)) return true;
    if (server_.serverError() != QAbstractSocket::AddressInUseError) return false;
    // Nobody answered there (AskRunningToComeForward came first): a socket
    // left by a start that was killed.
    QLocalServer::removeServer(serverName_);
    return server_.listen(serverName_);
}

void SingleInstance::BringForward(QWidget* window) {
    QWidget* target = QApplication::activeModalWidget();
    if (target == nullptr) target = window;
    if (target == nullptr) return;
    if (target->isMinimized()) target->showNormal();
    target->show();
    target->raise();
    target->activateWindow();
}

}  // namespace qm::app
