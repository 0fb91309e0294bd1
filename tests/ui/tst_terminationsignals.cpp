// A logout (SIGTERM), Ctrl+C (SIGINT) or a closed terminal (SIGHUP) reaches
// the program as a Qt signal on the GUI thread, so it can say QUIT and end
// as its Quit action does; the earlier handlers come back afterwards.

#include "TerminationSignals.h"

#include <QSignalSpy>
#include <QtTest>

#include <csignal>

namespace {

volatile std::sig_atomic_t earlierHandlerRan = 0;
extern "C" void earlierHandler(int) { earlierHandlerRan = 1; }

} // namespace

class TestTerminationSignals : public QObject
{
    Q_OBJECT

private slots:
    void signalBecomesRequest_data();
    void signalBecomesRequest();
    void earlierHandlerComesBack();
};

void TestTerminationSignals::signalBecomesRequest_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGHUP") << int(SIGHUP);
}

void TestTerminationSignals::signalBecomesRequest()
{
    QFETCH(int, signalNumber);
    TerminationSignals termination;
    QSignalSpy requested(&termination, &TerminationSignals::terminationRequested);
    QCOMPARE(std::raise(signalNumber), 0);
    QTRY_COMPARE(requested.count(), 1);
    QCOMPARE(requested.at(0).at(0).toInt(), signalNumber);
}

void TestTerminationSignals::earlierHandlerComesBack()
{
    std::signal(SIGHUP, earlierHandler);
    {
        TerminationSignals termination;
        QSignalSpy requested(&termination, &TerminationSignals::terminationRequested);
        std::raise(SIGHUP);
        QTRY_COMPARE(requested.count(), 1);
        QCOMPARE(int(earlierHandlerRan), 0);
    }
    std::raise(SIGHUP);
    QCOMPARE(int(earlierHandlerRan), 1);
    std::signal(SIGHUP, SIG_DFL);
}

QTEST_GUILESS_MAIN(TestTerminationSignals)
#include "tst_terminationsignals.moc"
