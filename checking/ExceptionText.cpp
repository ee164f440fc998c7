#include "checking/ExceptionText.h"

namespace checking {

std::string ExceptionText(std::exception_ptr failure) {
    if (!failure) return "unknown error";
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}

}  // namespace checking
