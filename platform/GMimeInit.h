#pragma once
// GMime must be initialised once per process before any other call; this does
// it on first use, from any thread.
namespace platform {
void EnsureGMimeInitialized();
}
