/*
 * Keeps the program running when an event handler throws. Each event passes through DeliverSafely,
 * which hands the exception to the main window, or prints it to standard error while there is no
 * window.
 */
#include "app/Application.h"

#include <cstdio>
#include <exception>

#include "app/MainForm.h"

namespace app {

TMailkeepApplication::TMailkeepApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TMailkeepApplication::notify(QObject* receiver, QEvent* event) {
    return DeliverSafely(receiver, [&] { return QApplication::notify(receiver, event); });
}

bool DeliverSafely(QObject* receiver, const std::function<bool()>& deliver) {
    try {
        return deliver();
    } catch (...) {
        if (frmMain) {
            frmMain->aeMainException(receiver, std::current_exception());
        } else {
            try {
                // Rethrowing sorts the untyped exception into those that carry a message and the
                // rest.
                throw;
            } catch (const std::exception& e) {
                std::fprintf(stderr, "Unhandled exception: %s\n", e.what());
            } catch (...) {
                std::fprintf(stderr, "Unhandled exception\n");
            }
        }
        // The event counts as not handled.
        return false;
    }
}

}  // namespace app
