/*
 * Delivers a mail message straight to the mail exchangers of its recipients' domains. Prepare
 * gathers the DNS servers into preparedList_, which the lookups read, so it has to run before a
 * send that needs DNS. The throwing Send groups recipients by domain, has GetMailServers fill
 * hosts_ for each group, and passes those hosts to SendToHost until one succeeds. The Send that
 * takes a host skips the exchanger search and reports failure by its result. Both go through the
 * one smtp_ client and leave the latest delivery error in lastFailure_.
 */
#include "netlib/BWKSMTPRelay.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cctype>

#include "netlib/BWKResource.h"
#include "netlib/BWKUtils.h"
#include "netlib/DnsDiscovery.h"
#include "platform/AsciiText.h"
#include "platform/DnsResolver.h"
#include "platform/StringTable.h"

namespace netlib {

namespace {

constexpr int kSmtpPort = 25;
constexpr int kDnsPort = 53;
// Set by tests on the main thread, read by the check workers that make relays.
std::atomic<int> relaySmtpPort{kSmtpPort};
std::atomic<int> relayDnsPort{kDnsPort};

// A text without '@' comes back whole, so a bare domain works as an address here.
std::string DomainOf(const std::string& address) {
    size_t at = address.find('@');
    return at == std::string::npos ? address : address.substr(at + 1);
}

bool IsIPv4Literal(const std::string& s) {
    in_addr a{};
    return inet_pton(AF_INET, s.c_str(), &a) == 1;
}

}  // namespace

ENoDnsIp::ENoDnsIp() : EBWKSMTPRelayException(platform::LoadStr(Bwkresource::NoDnsIp)) {}
ECannotResolveDNS::ECannotResolveDNS() : EBWKSMTPRelayException(platform::LoadStr(Bwkresource::CannotResolveDNS)) {}
// The cause may be null: a domain whose exchangers are all null gives no host to try, so no error
// is caught.
ECannotSendMessage::ECannotSendMessage(std::exception_ptr cause)
    : EBWKSMTPRelayException(platform::LoadStr(Bwkresource::CannotSendMessage)), cause_(std::move(cause)) {}

// A zero restores the standard port. Relays copy the ports when constructed, so existing ones keep
// theirs.
void SetRelayPorts(int smtpPort, int dnsPort) {
    relaySmtpPort = smtpPort ? smtpPort : kSmtpPort;
    relayDnsPort = dnsPort ? dnsPort : kDnsPort;
}

TBWKSMTPRelay::TBWKSMTPRelay() : dnsPort_(relayDnsPort) { smtp_.SmtpPort = relaySmtpPort; }

const std::vector<std::string>& TBWKSMTPRelay::GetAutoDetectedDnsIp() {
    // The result is cached once it is non-empty; an empty one is detected again on the next call.
    if (autoDetected_.empty()) GetDnsIp(autoDetected_);
    return autoDetected_;
}

void TBWKSMTPRelay::Prepare() {
    // Cleared first, so that a throw below leaves the relay unprepared.
    prepared_ = false;
    preparedList_.clear();
    if (UseAutoDetectedDnsIp)
        for (const auto& s : GetAutoDetectedDnsIp()) preparedList_.push_back(s);
    if (UseUserDefinedDnsIp)
        for (const auto& s : userDefinedDnsIp_) preparedList_.push_back(s);
    // Lines are addresses: blanks around them are not part of them.
    for (auto& s : preparedList_) s = platform::Trim(s);
    preparedList_.erase(std::remove(preparedList_.begin(), preparedList_.end(), std::string()), preparedList_.end());
    if (preparedList_.empty()) throw ENoDnsIp();
    // Runs after trimming, so that entries differing only in outer blanks compare equal.
    DeleteUnsortedStringsDupItems(preparedList_);
    prepared_ = true;
}

// Asks the servers in list order and takes the first reply holding an address. An empty result
// means that none did; callers must allow for it.
std::vector<std::string> TBWKSMTPRelay::LookUpAddresses(const std::string& name) {
    if (IsIPv4Literal(name)) return {name};
    for (const auto& server : preparedList_) {
        platform::TDnsReply r = platform::DnsQuery(server, dnsPort_, name, platform::TDnsType::A, Timeout);
        if (r.Answered && r.ResponseCode == 0 && !r.A.empty()) return r.A;
    }
    return {};
}

// Returns false only when no server gave a successful reply. True does not promise a host: with
// nothing but null exchangers, hosts_ stays empty.
bool TBWKSMTPRelay::GetMailServers(const std::string& address) {
    hostList_.clear();
    hosts_.clear();
    std::string domain = DomainOf(address);
    bool emptyAnswer = false;
    bool found = false;
    platform::TDnsReply reply;
    for (const auto& server : preparedList_) {
        reply = platform::DnsQuery(server, dnsPort_, domain, platform::TDnsType::MX, Timeout);
        if (!reply.Answered || reply.ResponseCode != 0) continue;
        if (reply.RecordCount == 0) {
            // An empty answer is remembered, but the remaining servers are still asked, since one
            // of them may hold records.
            emptyAnswer = true;
            continue;
        }
        found = true;
        break;
    }
    if (!found && !emptyAnswer) return false;

    // Test found first: after an empty answer, reply may hold a later server's failed response.
    if (found && !reply.Mx.empty()) {
        // RFC 5321: the lowest preference first; equal ones in reply order.
        std::stable_sort(reply.Mx.begin(), reply.Mx.end(),
                         [](const platform::TMxRecord& a, const platform::TMxRecord& b) {
                             return a.Preference < b.Preference;
                         });
        for (const auto& mx : reply.Mx) {
            // A null MX (".") says that the domain takes no mail.
            if (mx.Exchange.empty() || mx.Exchange == ".") continue;
            // Sorting came first, so a repeated exchanger keeps its best place: 20 b, 10 a, 10 c,
            // 30 a gives a, c, b.
            if (std::find(hostList_.begin(), hostList_.end(), mx.Exchange) != hostList_.end()) continue;
            hostList_.push_back(mx.Exchange);
        }
        for (const auto& name : hostList_) {
            THost h{name, {}};
            for (const auto& [n, a] : reply.Additional)
                if (n == platform::LowerCase(name)) h.addresses.push_back(a);
            // Addresses sent along with the reply spare a second query; this lookup is only for
            // names without them.
            if (h.addresses.empty()) h.addresses = LookUpAddresses(name);
            hosts_.push_back(std::move(h));
        }
    } else {
        // No exchanger: the domain's own address serves as its exchanger.
        hostList_.push_back(domain);
        hosts_.push_back({domain, LookUpAddresses(domain)});
    }
    return true;
}

bool TBWKSMTPRelay::SendToHost(const platform::TSmtpMessage& message, const THost& host,
                               const std::vector<std::string>& recipients) {
    std::vector<std::string> targets = host.addresses;
    // With no known address, the name itself goes to the SMTP client.
    if (targets.empty()) targets.push_back(host.name);
    std::string text = message.ToText();
    for (const auto& target : targets) {
        try {
            smtp_.Host = target;
            smtp_.ConnectTimeoutMs = ConnectTimeout;
            smtp_.ReadTimeoutMs = Timeout;
            smtp_.UseAuthLogin = false;
            smtp_.ConnectAndGreet();
            smtp_.SendData(message.SenderAddress(), recipients, text);
            smtp_.Disconnect();
            return true;
        } catch (const std::exception&) {
            // This address did not take it: the next one may. The failure is
            // kept for the caller.
            lastFailure_ = std::current_exception();
            smtp_.Disconnect();
            // A shut-down client ends the attempt at once, without trying the remaining addresses.
            if (smtp_.IsShutDown()) return false;
        }
    }
    return false;
}

bool TBWKSMTPRelay::Send(const platform::TSmtpMessage& message, const std::string& host) {
    lastFailure_ = nullptr;
    try {
        // Without prepared servers, a host name finds no address here and SendToHost falls back to
        // the name.
        THost h{host, IsIPv4Literal(host) ? std::vector<std::string>{host} : LookUpAddresses(host)};
        return SendToHost(message, h, message.RecipientAddresses());
    } catch (const std::exception&) {
        lastFailure_ = std::current_exception();
        return false;
    }
}

void TBWKSMTPRelay::Send(const platform::TSmtpMessage& message) {
    if (message.ToAddresses().empty()) throw ECannotResolveDNS();
    // One delivery per recipient domain, each through that domain's exchangers.
    std::vector<std::pair<std::string, std::vector<std::string>>> byDomain;
    for (const auto& r : message.RecipientAddresses()) {
        std::string d = platform::LowerCase(DomainOf(r));
        auto it = std::find_if(byDomain.begin(), byDomain.end(), [&](const auto& p) { return p.first == d; });
        if (it == byDomain.end()) {
            byDomain.push_back({d, {}});
            it = std::prev(byDomain.end());
        }
        it->second.push_back(r);
    }
    bool unresolved = false, unsent = false;
    std::exception_ptr unsentCause;
    for (const auto& [domain, recipients] : byDomain) {
        // Reset for each domain, so that an earlier domain's error is not reported as this one's
        // cause.
        lastFailure_ = nullptr;
        // The group shares one domain, so its first recipient is enough for the lookup.
        if (!GetMailServers(recipients.front())) {
            unresolved = true;
            continue;
        }
        bool sent = false;
        for (const auto& h : hosts_) {
            if (SendToHost(message, h, recipients)) {
                sent = true;
                break;
            }
            if (smtp_.IsShutDown()) break;
        }
        if (!sent) {
            unsent = true;
            unsentCause = lastFailure_;
        }
    }
    // Errors are raised only after the loop, so other domains may already have their mail when
    // this throws. An unresolved domain takes precedence over an unsent one, and the cause is that
    // of the last domain that failed.
    if (unresolved) throw ECannotResolveDNS();
    if (unsent) throw ECannotSendMessage(unsentCause);
}

void TBWKSMTPRelay::QuickSend(const std::string& host, const std::string& subject, const std::string& to,
                              const std::string& from, const std::string& body) {
    TBWKSMTPRelay relay;
    platform::TSmtpMessage message;
    message.Subject = subject;
    message.To = {to};
    message.From = from;
    message.Body = body;
    // Throws ENoDnsIp when there is no DNS server, before any delivery starts.
    relay.Prepare();
    relay.Send(message);
}

}  // namespace netlib
