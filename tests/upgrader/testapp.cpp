// Stands for the installed program in the update tests: notes its process id
// in "<its own path>.pids" and then waits until it is stopped.
#include <fstream>
#include <string>
#include <unistd.h>

int main()
{
    char self[4096] = {};
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    std::string path = n > 0 ? std::string(self, static_cast<size_t>(n)) : std::string("testapp");
    const std::string deleted = " (deleted)";
    if (path.size() > deleted.size() && path.ends_with(deleted)) path.resize(path.size() - deleted.size());
    std::ofstream(path + ".pids", std::ios::app) << getpid() << '\n';
    while (true) pause();
}
