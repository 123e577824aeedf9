#include "backend/run/UpstreamProxies.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <utility>

namespace kivo::backend {

namespace {

constexpr std::uint16_t defaultPort = 1080;

std::string withoutEscapes(std::string_view text) {
    std::string plain;
    while (!text.empty()) {
        unsigned char byte = 0;
        const auto* const end = text.data() + std::min<std::size_t>(text.size(), 3);
        const bool escaped = text.size() >= 3 && text.front() == '%' &&
                             std::from_chars(text.data() + 1, end, byte, 16).ptr == end;
        plain += escaped ? static_cast<char>(byte) : text.front();
        text.remove_prefix(escaped ? 3 : 1);
    }
    return plain;
}

/// Reads "http://user:password@host:port/".
std::optional<UpstreamProxy> proxyIn(std::string_view url) {
    const auto scheme = url.find("://");
    if (scheme != url.npos && url.substr(0, scheme) != "http") return std::nullopt;
    if (scheme != url.npos) url.remove_prefix(scheme + 3);
    url = url.substr(0, url.find('/'));
    const auto at = url.rfind('@');
    const auto address = hostAndPort(at == url.npos ? url : url.substr(at + 1), defaultPort);
    if (!address) return std::nullopt;
    return UpstreamProxy{.address = *address,
                         .credentials = at == url.npos ? "" : withoutEscapes(url.substr(0, at))};
}

std::string firstOf(const std::vector<std::string>& environment,
                    const std::vector<std::string_view>& names) {
    for (const auto name : names)
        if (auto value = valueOf(environment, name); !value.empty()) return value;
    return {};
}

}  // namespace

std::string valueOf(const std::vector<std::string>& environment, std::string_view name) {
    for (const std::string_view variable : environment)
        if (variable.starts_with(name) && variable.substr(name.size()).starts_with('='))
            return std::string(variable.substr(name.size() + 1));
    return {};
}

std::vector<std::string> entriesOf(std::string_view noProxy) {
    std::vector<std::string> entries;
    while (!noProxy.empty()) {
        const auto end = std::min(noProxy.find_first_of(", \t"), noProxy.size());
        if (end > 0) entries.emplace_back(noProxy.substr(0, end));
        noProxy.remove_prefix(std::min(end + 1, noProxy.size()));
    }
    return entries;
}

bool isCovered(std::string_view entry, const HostAndPort& target) {
    if (entry == "*") return true;
    entry.remove_prefix(std::min(entry.find_first_not_of("*."), entry.size()));
    const auto meant = hostAndPort(entry, target.port);
    if (!meant || meant->port != target.port) return false;
    return target.host == meant->host || target.host.ends_with("." + meant->host);
}

std::function<std::optional<UpstreamProxy>(const std::string& authority)> upstreamProxies(
    const std::vector<std::string>& environment,
    const std::function<void(const std::string&)>& warn) {
    const auto url = firstOf(environment, {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"});
    if (url.empty()) return {};
    auto proxy = proxyIn(url);
    if (!proxy) {
        warn(
            "connections to other hosts do not use your proxy, since its address does not begin "
            "with http://");
        return {};
    }
    return [proxy = std::move(*proxy),
            direct = entriesOf(firstOf(environment, {"no_proxy", "NO_PROXY"}))](
               const std::string& authority) -> std::optional<UpstreamProxy> {
        const auto target = hostAndPort(authority);
        const bool isDirect = !target || isLoopback(target->host) ||
                              std::ranges::any_of(direct, [&](const std::string& entry) {
                                  return isCovered(entry, *target);
                              });
        return isDirect ? std::nullopt : std::optional(proxy);
    };
}

}  // namespace kivo::backend
