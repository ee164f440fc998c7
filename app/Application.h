#pragma once
// The program's application object: every event goes through one handler
// that catches what a handler threw, reports it and lets the program go on.
#include <functional>

#include <QApplication>

namespace app {

class TMailkeepApplication : public QApplication {
public:
    TMailkeepApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// Runs a delivery; an exception it throws goes to the main window's
// exception handler (or to standard error before the window exists), and
// the result is then false.
bool DeliverSafely(QObject* receiver, const std::function<bool()>& deliver);

}  // namespace app
