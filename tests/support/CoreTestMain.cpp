// The main of the tests that need Qt's event loop without windows (timers,
// queued calls, worker threads reporting to the main thread).
#include <QCoreApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
