#pragma once
// The update site for a test: a local HTTPS server that the update fetches
// use and trust while the object lives. Header only: its users link checking.
#include "HttpServer.h"
#include "checking/UpdatesInfo.h"
#include "platform/TestSeam.h"

namespace testsupport {

class UpdateSite : public HttpsServer {
public:
    UpdateSite() { checking::SetUpdateSiteUrl(Url("")); }
    ~UpdateSite() { checking::SetUpdateSiteUrl(""); }
    UpdateSite(const UpdateSite&) = delete;
    UpdateSite& operator=(const UpdateSite&) = delete;

private:
    platform::TTestSeamScope trusted_{[this](platform::TTestSeam& with) { with.UpdateCaFile = CaFile(); }};
};

}  // namespace testsupport
