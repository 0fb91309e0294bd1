/*
 * Runs a real ngircd or inspircd as a child process for a test, with its files in a temporary
 * directory. start() finds the program, makes a CA and a server certificate, then writes a config,
 * launches the server and polls both ports, drawing new ports for each retry. The directory links
 * the steps: the config names the certificate files by path, and the logs are read back from
 * there. When start() returns false, error holds the reason. setPingFrequency() has to come before
 * start(), since the value reaches the server only through its config.
 */
#include "IrcServerFixture.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QSslConfiguration>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <csignal>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

const QString Host = QStringLiteral("127.0.0.1");
const QString OperName = QStringLiteral("velkorooper");
const QString OperPassword = QStringLiteral("velkoro-test-oper");

quint16 freePort()
{
    // Port 0 lets the system choose. The probe closes on return, so the number is free but not
    // reserved; a result of 0 means that nothing could be bound.
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

bool runTool(const QString& workDir, const QString& program, const QStringList& args,
             QString* error)
{
    QProcess tool;
    tool.setWorkingDirectory(workDir);
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(program, args);
    // waitForFinished() is also false when the program could not be started, so a missing tool
    // ends up here, as do a crash and a non-zero exit code.
    if (!tool.waitForFinished(30000) || tool.exitStatus() != QProcess::NormalExit
        || tool.exitCode() != 0) {
        *error = program + QLatin1Char(' ') + args.join(QLatin1Char(' ')) + QStringLiteral(": ")
            + QString::fromLocal8Bit(tool.readAll());
        return false;
    }
    return true;
}

bool writeFile(const QString& path, const QString& text)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(text.toUtf8()) >= 0;
}

bool portAccepts(quint16 port)
{
    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, port);
    const bool up = probe.waitForConnected(200);
    probe.abort();
    return up;
}

} // namespace

IrcServerFixture::IrcServerFixture(Kind kind, QObject* parent)
    : QObject(parent)
    , m_kind(kind)
{
}

IrcServerFixture::~IrcServerFixture()
{
    // The body runs before the members are destroyed, so the server is gone before its temporary
    // directory is removed.
    stop();
}

QString IrcServerFixture::program() const
{
    return QStandardPaths::findExecutable(name());
}

bool IrcServerFixture::start(int timeoutMs)
{
    // A second start() replaces the directory below, which deletes the old one, so a server still
    // using it has to end first.
    stop();
    error.clear();
    // A missing server fails the test: a skip would pass a half-done install.
    if (program().isEmpty()) {
        error = name() + QStringLiteral(" is not installed: not found on PATH (scripts/install-deps "
                                        "installs it in /usr/sbin)");
        return false;
    }
    dir = std::make_unique<QTemporaryDir>();
    if (!dir->isValid()) {
        error = QStringLiteral("cannot create a temporary directory");
        return false;
    }
    // ngircd drops to an unprivileged user when started as root.
    QFile::setPermissions(dir->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                           | QFile::ReadGroup | QFile::ExeGroup
                                           | QFile::ReadOther | QFile::ExeOther);
    if (!makeCertificates())
        return false;

    // A free port may be taken between probing and binding: try a few times.
    const QDeadlineTimer deadline(timeoutMs);
    for (int attempt = 0; attempt < 3; ++attempt) {
        m_plainPort = freePort();
        m_tlsPort = freePort();
        // The first probe is closed before the second runs, so both can get the same number. Such
        // a draw uses up one attempt.
        if (m_plainPort == 0 || m_tlsPort == 0 || m_plainPort == m_tlsPort)
            continue;
        // The ports are part of the config, so it is written anew each time. A failed write or
        // launch ends the loop, as other ports would not help.
        if (!writeConfig() || !launch())
            return false;
        // Each attempt gets an equal share of the time left, but at least one second. With 20000
        // ms the first gets about 6666 ms, and if it uses all of that, the second gets about 13334
        // / 2 = 6667 ms. The one-second floor can carry start() past timeoutMs.
        if (waitForPorts(int(qMax<qint64>(deadline.remainingTime() / (3 - attempt), 1000))))
            return true;
        stop();
    }
    if (error.isEmpty())
        error = name() + QStringLiteral(" did not open its ports: ") + logText();
    return false;
}

void IrcServerFixture::stop()
{
    if (!process)
        return;
    if (process->state() != QProcess::NotRunning) {
        process->terminate(); // SIGTERM to its PID
        // A server that ignores SIGTERM for 5 seconds is killed, so stop() takes about 7 seconds
        // at worst.
        if (!process->waitForFinished(5000)) {
            process->kill();
            process->waitForFinished(2000);
        }
    }
    delete process;
    // logText() and isRunning() take a null process to mean that there is no server. The directory
    // stays, so the CA path remains usable.
    process = nullptr;
}

bool IrcServerFixture::isRunning() const
{
    return process && process->state() == QProcess::Running;
}

IrcServerFixture::Kind IrcServerFixture::kind() const
{
    return m_kind;
}

QString IrcServerFixture::name() const
{
    return m_kind == Ngircd ? QStringLiteral("ngircd") : QStringLiteral("inspircd");
}

QString IrcServerFixture::serverName() const
{
    return m_kind == Ngircd ? QStringLiteral("ngircd.velkoro.test")
                            : QStringLiteral("inspircd.velkoro.test");
}

QString IrcServerFixture::host() const
{
    return Host;
}

quint16 IrcServerFixture::plainPort() const
{
    return m_plainPort;
}

quint16 IrcServerFixture::tlsPort() const
{
    return m_tlsPort;
}

QString IrcServerFixture::caCertificatePath() const
{
    return dir ? dir->filePath(QStringLiteral("ca.pem")) : QString();
}

QList<QSslCertificate> IrcServerFixture::caCertificates() const
{
    return QSslCertificate::fromPath(caCertificatePath());
}

void IrcServerFixture::trustCaByDefault(const QList<QSslCertificate>& certificates)
{
    // Extends the current defaults instead of replacing them, so the CAs already listed there
    // stay. Only sockets created afterwards pick this up.
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.addCaCertificates(certificates);
    QSslConfiguration::setDefaultConfiguration(config);
}

void IrcServerFixture::setPingFrequency(int seconds)
{
    pingSeconds = seconds;
}

bool IrcServerFixture::hasWatch() const
{
    return m_kind == Inspircd;
}

QString IrcServerFixture::operName() const
{
    return OperName;
}

QString IrcServerFixture::operPassword() const
{
    return OperPassword;
}

QString IrcServerFixture::operCommand() const
{
    return QStringLiteral("OPER ") + OperName + QLatin1Char(' ') + OperPassword;
}

QString IrcServerFixture::errorString() const
{
    return error;
}

QString IrcServerFixture::logText() const
{
    if (!process)
        return QString();
    QString text;
    for (const char* name : {"stdout.log", "ircd.log"}) {
        QFile log(dir->filePath(QString::fromLatin1(name)));
        if (log.open(QIODevice::ReadOnly))
            text += QString::fromLocal8Bit(log.readAll());
    }
    return text;
}

bool IrcServerFixture::makeCertificates()
{
    const QString work = dir->path();
    // Each req call that gets these options makes its own new P-256 key. With -nodes the key is
    // left unencrypted, so the server can load it without a passphrase.
    const QStringList ec = {QStringLiteral("-newkey"), QStringLiteral("ec"),
                            QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"),
                            QStringLiteral("-nodes")};
    const QString openssl = QStringLiteral("openssl");
    if (!writeFile(dir->filePath(QStringLiteral("server.ext")),
                   QStringLiteral("basicConstraints=CA:FALSE\n"
                                  "keyUsage=digitalSignature,keyEncipherment\n"
                                  "extendedKeyUsage=serverAuth\n"
                                  "subjectAltName=IP:127.0.0.1,DNS:localhost\n"))) {
        error = QStringLiteral("cannot write server.ext");
        return false;
    }
    // Makes a self-signed CA, then a server key with its signing request, then the server
    // certificate signed by the CA, which takes its extensions from server.ext. ngircd also gets
    // the DH parameter file that its config names. The chain stops at the first failure, with that
    // tool's output in error.
    const bool ok =
        runTool(work, openssl,
                QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ec
                    + QStringList{QStringLiteral("-days"), QStringLiteral("2"),
                                  QStringLiteral("-subj"), QStringLiteral("/CN=Velkoro Test CA"),
                                  QStringLiteral("-keyout"), QStringLiteral("ca.key"),
                                  QStringLiteral("-out"), QStringLiteral("ca.pem")},
                &error)
        && runTool(work, openssl,
                   QStringList{QStringLiteral("req")} + ec
                       + QStringList{QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                                     QStringLiteral("-keyout"), QStringLiteral("server.key"),
                                     QStringLiteral("-out"), QStringLiteral("server.csr")},
                   &error)
        && runTool(work, openssl,
                   {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                    QStringLiteral("server.csr"), QStringLiteral("-CA"), QStringLiteral("ca.pem"),
                    QStringLiteral("-CAkey"), QStringLiteral("ca.key"),
                    QStringLiteral("-CAcreateserial"), QStringLiteral("-days"), QStringLiteral("2"),
                    QStringLiteral("-extfile"), QStringLiteral("server.ext"),
                    QStringLiteral("-out"), QStringLiteral("server.pem")},
                   &error)
        && (m_kind != Ngircd
            || runTool(work, openssl,
                       {QStringLiteral("genpkey"), QStringLiteral("-genparam"),
                        QStringLiteral("-algorithm"), QStringLiteral("DH"),
                        QStringLiteral("-pkeyopt"), QStringLiteral("group:ffdhe2048"),
                        QStringLiteral("-out"), QStringLiteral("dh.pem")},
                       &error));
    if (!ok)
        return false;
    // The server may read these files as another user, so others need read access, even to its
    // key. The CA's own key keeps the mode openssl gave it.
    const auto readable = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
    for (const char* file : {"server.key", "server.pem", "dh.pem", "ca.pem"})
        QFile::setPermissions(dir->filePath(QString::fromLatin1(file)), readable);
    return true;
}

bool IrcServerFixture::writeConfig()
{
    const auto path = [this](const char* file) { return dir->filePath(QString::fromLatin1(file)); };
    QString text;
    if (m_kind == Ngircd) {
        configPath = path("ngircd.conf");
        writeFile(path("motd.txt"), QStringLiteral("Velkoro test server\n"));
        text = QStringLiteral(
                   "[Global]\n"
                   "Name = %1\n"
                   "Info = Velkoro test server\n"
                   "Listen = 127.0.0.1\n"
                   "Ports = %2\n"
                   "MotdFile = %3\n"
                   "[Limits]\n"
                   "MaxPenaltyTime = 0\n"
                   "MaxConnectionsIP = 0\n"
                   "MaxNickLength = 30\n"
                   "PingTimeout = %10\n"
                   "PongTimeout = %10\n"
                   "[Options]\n"
                   "DNS = no\n"
                   "Ident = no\n"
                   "PAM = no\n"
                   "OperCanUseMode = yes\n"
                   "[SSL]\n"
                   "CertFile = %4\n"
                   "KeyFile = %5\n"
                   "DHFile = %6\n"
                   "Ports = %7\n"
                   "[Operator]\n"
                   "Name = %8\n"
                   "Password = %9\n")
                   .arg(serverName(), QString::number(m_plainPort), path("motd.txt"),
                        path("server.pem"), path("server.key"), path("dh.pem"),
                        QString::number(m_tlsPort), OperName, OperPassword)
                   .arg(pingSeconds);
    } else {
        configPath = path("inspircd.conf");
        writeFile(path("motd.txt"), QStringLiteral("Velkoro test server\n"));
        // Nine values go in first, then the log path as %10 and the ping interval as %11. The
        // directory fills %2 three times, so config, data and logs stay inside it. The log name
        // has to match the ircd.log that logText() reads.
        text = QStringLiteral(
                   "<server name=\"%1\" description=\"Velkoro test server\" network=\"VelkoroTest\">\n"
                   "<admin name=\"Velkoro\" nick=\"velkoro\" email=\"velkoro@localhost\">\n"
                   "<path configdir=\"%2\" datadir=\"%2\" logdir=\"%2\">\n"
                   "<bind address=\"127.0.0.1\" port=\"%3\" type=\"clients\">\n"
                   "<bind address=\"127.0.0.1\" port=\"%4\" type=\"clients\" sslprofile=\"velkoro\">\n"
                   "<module name=\"ssl_gnutls\">\n"
                   "<module name=\"sslinfo\">\n"
                   "<module name=\"watch\">\n"
                   "<sslprofile name=\"velkoro\" provider=\"gnutls\" certfile=\"%5\" keyfile=\"%6\""
                   " cafile=\"\" crlfile=\"\" requestclientcert=\"no\">\n"
                   "<connect name=\"main\" allow=\"*\" resolvehostnames=\"no\" useident=\"no\""
                   " commandrate=\"1000000\" threshold=\"100000\" fakelag=\"no\" recvq=\"1M\""
                   " hardsendq=\"1048576\" softsendq=\"65536\" localmax=\"10000\" globalmax=\"10000\" maxchans=\"100\""
                   " pingfreq=\"%11\" timeout=\"20\">\n"
                   "<class name=\"Shared\" commands=\"*\" privs=\"*\" usermodes=\"*\" chanmodes=\"*\">\n"
                   "<type name=\"NetAdmin\" classes=\"Shared\">\n"
                   "<oper name=\"%7\" password=\"%8\" host=\"*@*\" type=\"NetAdmin\">\n"
                   "<files motd=\"%9\">\n"
                   "<log method=\"file\" type=\"* -USERINPUT -USEROUTPUT\" level=\"default\""
                   " target=\"%10\">\n"
                   "<limits maxnick=\"30\" maxchan=\"64\" maxtopic=\"307\" maxquit=\"255\">\n"
                   "<dns timeout=\"1\">\n"
                   "<options defaultmodes=\"not\">\n"
                   "<security hideserver=\"\" userstats=\"Pu\">\n"
                   "<performance netbuffersize=\"10240\" somaxconn=\"128\">\n")
                   .arg(serverName(), dir->path(), QString::number(m_plainPort),
                        QString::number(m_tlsPort), path("server.pem"), path("server.key"),
                        OperName, OperPassword, path("motd.txt"))
                   .arg(path("ircd.log"), QString::number(pingSeconds));
    }
    if (!writeFile(configPath, text)) {
        error = QStringLiteral("cannot write ") + configPath;
        return false;
    }
    return true;
}

bool IrcServerFixture::launch()
{
    process = new QProcess(this);
    process->setWorkingDirectory(dir->path());
    // A file, not a pipe: a chatty server must never block on a full pipe.
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->setStandardOutputFile(dir->filePath(QStringLiteral("stdout.log")));
    // No core files from a server that crashes on shutdown, and no server
    // left behind by a test that dies (lost again when ngircd drops root).
    process->setChildProcessModifier([] {
        // Runs in the child between fork and exec, so it keeps to plain system calls. Both
        // settings survive the exec. The death signal is tied to the thread that launched the
        // server, so that thread must live as long as the server is needed.
        const rlimit none{0, 0};
        ::setrlimit(RLIMIT_CORE, &none);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    });
    QStringList args;
    if (m_kind == Ngircd) {
        // Both servers are kept in the foreground; if they forked away, the PID held by QProcess
        // would not be the server's, and stop() would miss it.
        args = {QStringLiteral("--nodaemon"), QStringLiteral("--config"), configPath};
    } else {
        args = {QStringLiteral("--config"), configPath, QStringLiteral("--nofork"),
                QStringLiteral("--nopid")};
        if (::geteuid() == 0)
            args << QStringLiteral("--runasroot");
    }
    const QString executable = program();
    process->start(executable, args);
    // This shows only that the program was executed. Whether it accepted its config shows later,
    // in waitForPorts().
    if (!process->waitForStarted(5000)) {
        error = executable + QStringLiteral(" did not start: ") + process->errorString();
        return false;
    }
    return true;
}

bool IrcServerFixture::waitForPorts(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        if (process->state() != QProcess::Running) {
            error = name() + QStringLiteral(" exited: ") + logText();
            return false;
        }
        // Both ports must accept, since the server may open one before the other. Each check is a
        // short connection that is dropped at once.
        if (portAccepts(m_plainPort) && portAccepts(m_tlsPort))
            return true;
        QThread::msleep(50);
    }
    // A timeout sets no error here; start() then stops the server and tries again with new ports
    // while attempts remain.
    return false;
}
