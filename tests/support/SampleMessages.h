#pragma once
// Mail texts (CRLF line ends) that tests put on their servers.
#include <string>

namespace testsupport {

// A message with a text part "Buy now." and `copies` base64 attachments
// of that file.
// headerLines: the header up to the MIME lines, each ending with CRLF.
inline std::string MessageWithAttachment(const std::string& headerLines, const std::string& fileName,
                                         const std::string& contentType, const std::string& base64,
                                         int copies = 1) {
    std::string message = headerLines +
                          "MIME-Version: 1.0\r\n"
                          "Content-Type: multipart/mixed; boundary=\"b1\"\r\n"
                          "\r\n"
                          "--b1\r\n"
                          "Content-Type: text/plain; charset=us-ascii\r\n"
                          "\r\n"
                          "Buy now.\r\n";
    for (int k = 0; k < copies; ++k)
        message += "--b1\r\n"
                   "Content-Type: " + contentType + "; name=\"" + fileName + "\"\r\n"
                   "Content-Transfer-Encoding: base64\r\n"
                   "Content-Disposition: attachment; filename=\"" + fileName + "\"\r\n"
                   "\r\n" +
                   base64 + "\r\n";
    return message + "--b1--\r\n";
}

}  // namespace testsupport
