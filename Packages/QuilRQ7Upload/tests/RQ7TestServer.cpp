// A small upload service for the engine's tests, run as its own process so
// that its memory and its TLS build of cpp-httplib stay apart from the engine.
//   RQ7TestServer --port-file F [--cert C --key K] [--record-dir D] [--status N]
//                 [--answer TEXT] [--stall]
// Writes its port to F once it listens. Each POST body is streamed to
// D/req-N.body (or only counted), its path, content type, size and headers
// written to D/req-N.meta, then answered with N and TEXT, or never answered
// with --stall.
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

int main(int argc, char **argv)
{
    std::string portFile, cert, key, recordDir, answer = "<response><status>OK</status></response>";
    int status = 200;
    bool stall = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto next = [&] { return i + 1 < argc ? std::string(argv[++i]) : std::string(); };
        if (arg == "--port-file")
            portFile = next();
        else if (arg == "--cert")
            cert = next();
        else if (arg == "--key")
            key = next();
        else if (arg == "--record-dir")
            recordDir = next();
        else if (arg == "--status")
            status = std::stoi(next());
        else if (arg == "--answer")
            answer = next();
        else if (arg == "--stall")
            stall = true;
    }
    std::unique_ptr<httplib::Server> server;
    if (!cert.empty())
        server = std::make_unique<httplib::SSLServer>(cert.c_str(), key.c_str());
    else
        server = std::make_unique<httplib::Server>();
    server->set_payload_max_length(std::numeric_limits<size_t>::max());
    std::atomic<int> count{0};
    // The library would parse a multipart body itself; these tests want its
    // bytes as they came, so the type is put aside before the body is read.
    server->set_pre_routing_handler([](const httplib::Request &request, httplib::Response &) {
        auto &writable = const_cast<httplib::Request &>(request);
        const std::string type = writable.get_header_value("Content-Type");
        writable.headers.erase("Content-Type");
        writable.headers.emplace("Content-Type", "application/octet-stream");
        writable.headers.emplace("X-Original-Content-Type", type);
        return httplib::Server::HandlerResponse::Unhandled;
    });
    server->Post(".*", [&](const httplib::Request &request, httplib::Response &response,
                           const httplib::ContentReader &reader) {
        const int n = ++count;
        std::ofstream body;
        std::ofstream meta;
        if (!recordDir.empty()) {
            body.open(recordDir + "/req-" + std::to_string(n) + ".body", std::ios::binary);
            meta.open(recordDir + "/req-" + std::to_string(n) + ".meta");
            meta << request.path << '\n' << request.get_header_value("X-Original-Content-Type") << '\n';
        }
        long long bytes = 0;
        reader([&](const char *data, size_t length) {
            bytes += (long long)length;
            if (body.is_open())
                body.write(data, std::streamsize(length));
            return true;
        });
        if (body.is_open())
            body.close();
        if (meta.is_open()) {
            // Then every header as it came, one "name: value" a line.
            meta << bytes << '\n';
            for (const auto &[name, value] : request.headers)
                meta << name << ": " << value << '\n';
            meta.close();
        }
        if (stall) {
            for (;;)
                std::this_thread::sleep_for(std::chrono::hours(1));
        }
        response.status = status;
        response.set_content(answer, "text/xml");
    });
    const int port = server->bind_to_any_port("127.0.0.1");
    if (port <= 0)
        return 1;
    {
        const std::string temporary = portFile + ".tmp";
        std::ofstream out(temporary);
        out << port << '\n';
        out.close();
        std::rename(temporary.c_str(), portFile.c_str());
    }
    server->listen_after_bind();
    return 0;
}
