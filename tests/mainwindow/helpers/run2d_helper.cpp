// A stand-in robot program for the 2D run's process handlers. It takes no
// arguments (as every 2D program) and follows the script in
// "helper-<PELLAMY_ROBOT>.txt" of its working folder, one command a line:
//   print TEXT      write TEXT ("\n" stands for a line break), flushed
//   hex BYTES       write raw bytes given in hexadecimal, flushed
//   sleep MS        sleep
//   env             write the PELLAMY_ variables to $PELLAMY_DATA_DIR/env.txt
//   hello ID TOKEN  greet the command server as robot ID (TOKEN "own" = the
//                   program's token), answer to $PELLAMY_DATA_DIR/hello-ID.txt
//   spawn           start a child that sleeps, pids to $PELLAMY_DATA_DIR/pids.txt
//   exit CODE       end with CODE
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string env(const char *name)
{
    const char *v = std::getenv(name);
    return v ? v : "";
}

void write(const std::string &text)
{
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

std::string unescape(const std::string &text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
            out += '\n';
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string hello(const std::string &robot, const std::string &token)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(std::atoi(env("PELLAMY_PORT").c_str()));
    ::inet_pton(AF_INET, env("PELLAMY_HOST").c_str(), &address.sin_addr);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
        return "no connection";
    const std::string line = "HELLO\t" + token + "\t" + robot + "\n";
    if (::send(fd, line.data(), line.size(), 0) < 0)
        return "no send";
    std::string answer;
    char c = 0;
    while (::recv(fd, &c, 1, 0) == 1 && c != '\n')
        answer += c;
    ::close(fd);
    return answer;
}

} // namespace

int main()
{
    std::ifstream script("helper-" + env("PELLAMY_ROBOT") + ".txt");
    const std::string data = env("PELLAMY_DATA_DIR");
    std::string line;
    while (std::getline(script, line)) {
        std::istringstream in(line);
        std::string command;
        in >> command;
        std::string rest;
        std::getline(in, rest);
        if (!rest.empty() && rest[0] == ' ')
            rest.erase(0, 1);
        if (command == "print") {
            write(unescape(rest));
        } else if (command == "hex") {
            std::string bytes;
            for (size_t i = 0; i + 1 < rest.size(); i += 2)
                bytes += char(std::stoi(rest.substr(i, 2), nullptr, 16));
            write(bytes);
        } else if (command == "sleep") {
            ::usleep(useconds_t(std::atoi(rest.c_str())) * 1000);
        } else if (command == "env") {
            std::ofstream out(data + "/env.txt");
            for (const char *name : {"PELLAMY_HOST", "PELLAMY_PORT", "PELLAMY_TOKEN", "PELLAMY_ROBOT", "PELLAMY_CONFIG",
                                     "PELLAMY_ASSET_DIR", "PELLAMY_DATA_DIR"})
                out << name << "=" << env(name) << "\n";
            char cwd[4096] = {};
            if (::getcwd(cwd, sizeof cwd))
                out << "CWD=" << cwd << "\n";
        } else if (command == "hello") {
            std::istringstream words(rest);
            std::string robot, token;
            words >> robot >> token;
            if (token == "own")
                token = env("PELLAMY_TOKEN");
            // The answer first: the file appears only once the greeting is over.
            const std::string answer = hello(robot, token);
            const std::string path = data + "/hello-" + robot + ".txt";
            std::ofstream(path + ".part") << answer << "\n";
            std::rename((path + ".part").c_str(), path.c_str());
        } else if (command == "spawn") {
            const pid_t child = ::fork();
            if (child == 0) {
                for (;;)
                    ::pause();
            }
            std::ofstream(data + "/pids.txt") << ::getpid() << " " << child << "\n";
        } else if (command == "exit") {
            return std::atoi(rest.c_str());
        }
    }
    return 0;
}
