#pragma once

// The robot side of the 2D simulation's command line protocol. A compiled
// robot program links this file pair (standard C++ and POSIX only): it finds
// the studio through the PELLAMY_* environment, greets with the run's token
// and robot number, then sends one command a line and reads each answer.

#include <string>
#include <vector>

namespace pellamy {

struct Reply
{
    bool ok = false;          // "OK" from the studio
    std::string value;        // decoded value of an "OK" answer
    std::string error;        // decoded text of an "ERR" answer, or a link failure
    double number() const;    // value read as a number (0 when it is not one)
    bool flag() const;        // value "1"
};

class Client
{
public:
    Client() = default;
    ~Client();
    Client(const Client &) = delete;
    Client &operator=(const Client &) = delete;

    // Reads PELLAMY_HOST, PELLAMY_PORT, PELLAMY_TOKEN and PELLAMY_ROBOT.
    bool connectFromEnvironment(std::string *error = nullptr);
    bool connectTo(const std::string &host, int port, const std::string &token, int robot,
                   std::string *error = nullptr);
    bool isConnected() const { return fd_ >= 0; }
    void close();

    Reply call(const std::string &name, const std::vector<std::string> &arguments = {});

    // Waits the given simulated milliseconds by polling the model time.
    bool waitModel(double milliseconds);

    // Percent coding of the wire: every byte outside A-Z a-z 0-9 - . _ ~ as %XX.
    static std::string encode(const std::string &text);
    // "%XX" becomes its byte; anything else stays.
    static std::string decode(const std::string &text);

private:
    bool sendAll(const std::string &data);
    bool readLine(std::string *line);

    int fd_ = -1;
    std::string buffer_;
};

// The value of a PELLAMY_* variable (for example "ASSET_DIR"), or "".
std::string environment(const std::string &name);

// One connection per program, opened from the environment on first use.
Client &client();

// Formats a number for an argument (shortest text that reads back the same).
std::string number(double value);

} // namespace pellamy
