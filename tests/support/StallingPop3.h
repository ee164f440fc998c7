#pragma once
// A POP3 peer that greets and then answers nothing until released, so that a
// check against it runs until it is stopped: it holds the limit of
// simultaneous checks while a test looks at what waits behind it.
#include <atomic>

#include "ScriptedPeer.h"

namespace testsupport {

// A POP3 server that greets and then answers nothing until released; it
// notes when the client's connection goes.
class StallingPop3 {
public:
    StallingPop3()
        : peer_(
              [this](PeerSocket& s) {
                  s.Send("+OK stalling\r\n");
                  while (!release_ && !s.Eof()) s.ReadLine(20);
                  if (s.Eof()) ++closedByClient_;
              },
              8) {}
    ~StallingPop3() { release_ = true; }
    int Port() const { return peer_.Port(); }
    void Release() { release_ = true; }
    int Accepted() const { return peer_.Accepted(); }
    int ClosedByClient() const { return closedByClient_.load(); }

private:
    std::atomic<bool> release_{false};
    std::atomic<int> closedByClient_{0};
    ScriptedPeer peer_;
};

}  // namespace testsupport
