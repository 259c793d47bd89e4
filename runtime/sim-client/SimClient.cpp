/*
 * Talks to the simulator over TCP with one text line per request and one per answer. Connecting
 * sends a greeting that must be answered with OK; after that, call joins a name and its
 * percent-encoded arguments with tabs, sends the line and waits for the reply. The socket and the
 * buffer of received bytes belong together and are reset together by close. The client function
 * offers one shared instance that connects from the PELLAMY_ environment variables.
 */
#include "SimClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace pellamy {

namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

void setError(std::string *error, const std::string &text)
{
    if (error)
        *error = text;
}

} // namespace

double Reply::number() const
{
    char *end = nullptr;
    const double v = std::strtod(value.c_str(), &end);
    // Text without a leading number gives 0, so callers that must tell this from a real zero check
    // ok first, as waitModel does.
    return end && end != value.c_str() ? v : 0;
}

bool Reply::flag() const { return value == "1"; }

Client::~Client() { close(); }

void Client::close()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    // Leftover bytes must go too, or the next connection would read them as its own answer.
    buffer_.clear();
}

std::string environment(const std::string &name)
{
    const char *v = std::getenv(("PELLAMY_" + name).c_str());
    return v ? v : "";
}

bool Client::connectFromEnvironment(std::string *error)
{
    const std::string host = environment("HOST");
    const std::string port = environment("PORT");
    const std::string token = environment("TOKEN");
    const std::string robot = environment("ROBOT");
    if (port.empty() || token.empty() || robot.empty()) {
        setError(error, "PELLAMY_PORT, PELLAMY_TOKEN and PELLAMY_ROBOT must be set");
        return false;
    }
    return connectTo(host.empty() ? "127.0.0.1" : host, std::atoi(port.c_str()), token, std::atoi(robot.c_str()),
                     error);
}

bool Client::connectTo(const std::string &host, int port, const std::string &token, int robot, std::string *error)
{
    close();
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    // inet_pton takes numeric IPv4 addresses and does not look up host names.
    if (port <= 0 || port > 65535 || inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1) {
        setError(error, "bad simulator address " + host + ":" + std::to_string(port));
        return false;
    }
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd_ < 0 || ::connect(fd_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        // The error text is built before close, which may change errno.
        setError(error, std::string("cannot reach the simulator: ") + std::strerror(errno));
        close();
        return false;
    }
    // Sends each small request at once instead of letting TCP hold it back to merge with later
    // data.
    int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    std::string line;
    if (!sendAll("HELLO\t" + token + "\t" + std::to_string(robot) + "\n") || !readLine(&line) || line != "OK") {
        setError(error, "the simulator refused the greeting");
        close();
        return false;
    }
    return true;
}

bool Client::sendAll(const std::string &data)
{
    size_t done = 0;
    while (done < data.size()) {
        // send may accept only part of the data, hence the loop. MSG_NOSIGNAL turns a broken
        // connection into an error return instead of a SIGPIPE that would end the program.
        const ssize_t n = ::send(fd_, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

bool Client::readLine(std::string *line)
{
    for (;;) {
        const size_t lf = buffer_.find('\n');
        // TCP keeps no line boundaries, so bytes after the first newline stay for the next call.
        // Receiving "OK\t1\nOK" returns "OK\t1" and keeps "OK".
        if (lf != std::string::npos) {
            line->assign(buffer_, 0, lf);
            buffer_.erase(0, lf + 1);
            if (!line->empty() && line->back() == '\r')
                line->pop_back();
            return true;
        }
        char chunk[4096];
        const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        buffer_.append(chunk, size_t(n));
    }
}

Reply Client::call(const std::string &name, const std::vector<std::string> &arguments)
{
    Reply reply;
    if (fd_ < 0) {
        reply.error = "not connected to the simulator";
        return reply;
    }
    std::string line = name;
    for (const std::string &a : arguments) {
        line += '\t';
        // Encoding turns a tab into %09 and a newline into %0A, so an argument cannot split the
        // request. The name is sent as given and must contain neither.
        line += encode(a);
    }
    line += '\n';
    std::string answer;
    if (!sendAll(line) || !readLine(&answer)) {
        // After a failed exchange the connection is dropped, so a late answer cannot be taken for
        // the reply to the next request.
        close();
        reply.error = "the simulator closed the connection";
        return reply;
    }
    const size_t tab = answer.find('\t');
    // Without a tab, the whole line is the status and the value is empty. "OK\t1" gives ok with
    // value "1"; any other status puts the text in error.
    const std::string status = answer.substr(0, tab);
    const std::string value = tab == std::string::npos ? std::string() : decode(answer.substr(tab + 1));
    reply.ok = status == "OK";
    if (reply.ok)
        reply.value = value;
    else
        reply.error = value;
    return reply;
}

bool Client::waitModel(double milliseconds)
{
    const Reply start = call("time");
    if (!start.ok)
        return false;
    for (;;) {
        const Reply now = call("time");
        if (!now.ok)
            return false;
        // Time is measured on the simulator's clock, not this machine's; the sleep below merely
        // spaces out the questions.
        if (now.number() - start.number() >= milliseconds)
            return true;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
}

std::string Client::encode(const std::string &text)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    // The unsigned type matters: bytes above 127 would otherwise be negative and index outside
    // digits.
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
            || c == '_' || c == '~') {
            out += char(c);
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

std::string Client::decode(const std::string &text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // An incomplete or non-hex escape is kept literally: "%41" becomes "A", while "50%" stays
        // unchanged.
        if (text[i] == '%' && i + 2 < text.size()) {
            const int hi = hexValue(text[i + 1]);
            const int lo = hexValue(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += char(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

Client &client()
{
    static Client instance;
    if (!instance.isConnected()) {
        std::string error;
        // A failed attempt is reported on stderr and the client is still returned; its calls then
        // fail with an error in the reply.
        if (!instance.connectFromEnvironment(&error))
            std::fprintf(stderr, "%s\n", error.c_str());
    }
    return instance;
}

std::string number(double value)
{
    char text[32];
    // Finds the shortest text that reads back as the same double: 0.1 gives "0.1" at one digit.
    // Seventeen digits suffice for any finite value, and NaN, which never equals itself, simply
    // runs to the end.
    for (int digits = 1; digits <= 17; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, value);
        if (std::strtod(text, nullptr) == value)
            break;
    }
    return text;
}

} // namespace pellamy
