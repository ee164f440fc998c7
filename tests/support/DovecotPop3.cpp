#include "DovecotPop3.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <grp.h>
#include <pwd.h>
#include <stdexcept>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace testsupport {

namespace fs = std::filesystem;

namespace {

std::string UserName(uid_t uid) {
    passwd* pw = getpwuid(uid);
    if (!pw) throw std::runtime_error("no user name for the current user");
    return pw->pw_name;
}

// Only root may give files away. For another user this does nothing, as the files it creates
// already belong to the mail user.
void Own(const std::string& path, unsigned uid, unsigned gid) {
    if (geteuid() == 0 && chown(path.c_str(), uid, gid) != 0)
        throw std::runtime_error("cannot hand " + path + " to the mail user");
}

}  // namespace

DovecotPop3::DovecotPop3(const std::vector<User>& users) {
    std::string dovecot = FindProgram("dovecot");
    if (dovecot.empty()) throw std::runtime_error("dovecot is not installed (package dovecot-pop3d)");
    // Names are appended to this path directly, so it has to end in a slash.
    const std::string& dir = folder_.Path();
    // The server's unprivileged processes must reach the mailboxes below it.
    chmod(dir.c_str(), 0755);

    std::string internalUser, internalGroup, loginUser, loginChroot;
    if (geteuid() == 0) {
        // Dovecot never serves mail as root: the mailboxes belong to nobody.
        passwd* nobody = getpwnam("nobody");
        if (!nobody) throw std::runtime_error("no user 'nobody' for the mailboxes");
        mailUid_ = nobody->pw_uid;
        mailGid_ = nobody->pw_gid;
        internalUser = internalGroup = "dovecot";
        loginUser = "dovenull";
    } else {
        mailUid_ = getuid();
        mailGid_ = getgid();
        // Everything runs as the one user that started it, without chroot.
        internalUser = loginUser = UserName(getuid());
        group* g = getgrgid(getgid());
        if (!g) throw std::runtime_error("no group name for the current group");
        internalGroup = g->gr_name;
        // chroot needs root, so an empty value turns it off for the login service; the
        // configuration does the same for anvil.
        loginChroot = "  chroot =\n";
    }

    std::string passwdFile;
    fs::create_directories(dir + "home");
    Own(dir + "home", mailUid_, mailGid_);
    for (const auto& u : users) {
        // The six fields after the password stay empty, so uid, gid and home come from
        // default_fields in the userdb block. A colon in a name or password would shift the
        // fields.
        passwdFile += u.name + ":{PLAIN}" + u.password + "::::::\n";
        std::string home = dir + "home/" + u.name;
        // Each level is listed, the home itself first, because a directory made by root has to be
        // handed over one by one.
        for (const char* sub : {"", "/Maildir", "/Maildir/new", "/Maildir/cur", "/Maildir/tmp"}) {
            fs::create_directories(home + sub);
            Own(home + sub, mailUid_, mailGid_);
        }
    }
    WriteWholeFile(dir + "passwd", passwdFile);
    chmod((dir + "passwd").c_str(), 0644);

    auto configFor = [&](int port) {
        return "base_dir = " + dir + "run\n"
        "state_dir = " + dir + "state\n"
        "log_path = " + dir + "dovecot.log\n"
        "protocols = pop3\n"
        "listen = 127.0.0.1\n"
        "ssl = no\n"
        "disable_plaintext_auth = no\n"
        "auth_mechanisms = plain apop\n"
        "auth_failure_delay = 0\n"
        "default_internal_user = " + internalUser + "\n"
        "default_internal_group = " + internalGroup + "\n"
        "default_login_user = " + loginUser + "\n"
        "mail_location = maildir:~/Maildir\n"
        "first_valid_uid = 1\n"
        "service pop3-login {\n" + loginChroot +
        "  inet_listener pop3 {\n"
        "    address = 127.0.0.1\n"
        "    port = " + std::to_string(port) + "\n"
        "  }\n"
        "}\n"
        "passdb {\n"
        "  driver = passwd-file\n"
        "  args = scheme=PLAIN username_format=%u " + dir + "passwd\n"
        "}\n"
        "userdb {\n"
        "  driver = passwd-file\n"
        "  args = username_format=%u " + dir + "passwd\n"
        "  default_fields = uid=" + std::to_string(mailUid_) + " gid=" + std::to_string(mailGid_) +
        " home=" + dir + "home/%u\n"
        "}\n" +
        (geteuid() != 0 ? "service anvil {\n  chroot =\n}\n" : "");
    };
    port_ = StartOnFreePort(server_, "127.0.0.1", [&](int port) {
        WriteWholeFile(dir + "dovecot.conf", configFor(port));
        server_.Start({dovecot, "-F", "-c", dir + "dovecot.conf"}, dir + "dovecot.out");
    });
    if (port_ == 0) {
        throw std::runtime_error("dovecot did not start: " + ReadWholeFile(dir + "dovecot.out") +
                                 ReadWholeFile(dir + "dovecot.log"));
    }
}

// The body runs before any member is destroyed, so the server has been told to stop while its
// folder object still exists.
DovecotPop3::~DovecotPop3() { server_.Stop(); }

std::string DovecotPop3::Maildir(const std::string& user) const { return folder_.Path() + "home/" + user + "/Maildir/"; }

void DovecotPop3::AddMessage(const std::string& user, const std::string& text) {
    // Stored with bare LF line ends: "a\r\nb" becomes "a\nb", while a CR without an LF after it is
    // kept.
    std::string lf;
    lf.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) lf += text[i];
    // Dovecot numbers new mail in the order of these names.
    char name[64];
    // The time part is fixed, so the counter decides the order. Padding to six digits makes 000009
    // sort before 000010; that holds up to 999999.
    snprintf(name, sizeof name, "1700000000.M%06dP1.mailkeep", nextMessage_++);
    // Written and handed over in tmp, then renamed, so the server never finds a half-written or
    // unreadable message in new.
    std::string tmp = Maildir(user) + "tmp/" + name;
    WriteWholeFile(tmp, lf);
    Own(tmp, mailUid_, mailGid_);
    fs::rename(tmp, Maildir(user) + "new/" + name);
}

std::vector<std::string> DovecotPop3::Messages(const std::string& user) const {
    std::vector<std::pair<std::string, std::string>> found;
    for (const char* sub : {"new", "cur"}) {
        // With the error code, a folder that cannot be opened counts as empty instead of throwing.
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(Maildir(user) + sub, ec)) {
            std::string name = e.path().filename().string();
            // Flags after the colon are cut off, so a name ending in ":2,S" in cur sorts as it did
            // in new and the texts come back in name order across both folders.
            found.emplace_back(name.substr(0, name.find(':')), ReadWholeFile(e.path().string()));
        }
    }
    std::sort(found.begin(), found.end());
    std::vector<std::string> texts;
    for (auto& f : found) texts.push_back(std::move(f.second));
    return texts;
}

std::string DovecotPop3::Log() const { return ReadWholeFile(folder_.Path() + "dovecot.log"); }

bool DovecotPop3::WaitForLog(const std::string& text, int timeoutMs) const {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The log is searched at least once, even with a timeout of 0, and from its start, so text
    // logged before the call also matches.
    do {
        if (Log().find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

}  // namespace testsupport
