// A newcomer's first run: a fresh settings store, tallysim started by hand,
// and the commands that point the kit at it.
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include <gtest/gtest.h>

#include <tallygate/Json.h>

#include "CliRun.h"
#include "RefusingPort.h"
#include "SimProcess.h"
#include "TempDir.h"

namespace tallygate::test {
namespace {

using tallysim::test::SimProcess;

// Returns what config get prints, trailing line break included, so an empty stored value reads as
// "\n".
std::string Setting(const CliRunner& cli, const std::string& key) { return cli.Run({"config", "get", key}).out; }

// Members are built in declaration order, so the temporary folder exists before the simulator's
// data folder and the CLI's settings folder are placed in it. They are destroyed in reverse, so
// the simulator stops before the folder goes.
class FirstRunTest : public testing::Test {
protected:
    TempDir folder_;
    SimProcess sim_{folder_.path() / "data"};
    CliRunner cli_{folder_.path()};
};

TEST_F(FirstRunTest, AFreshStoreNamesUseSimWhichReachesTheSimulatorInOneStep) {
    // On a store with nothing set, the missing client_id is the first complaint. It exits with
    // status 2 and a hint naming use-sim.
    const CliResult fresh = cli_.Run({"acct-list"});
    EXPECT_EQ(fresh.status, 2);
    EXPECT_EQ(fresh.err,
              "tallygate: 开发者帐号（client_id）不能为空！\n"
              "hint: tallygate config use-sim points the kit at tallysim on this machine; for the platform, "
              "tallygate config set client_id ID (and client_secret, auth_token)\n");

    const std::string port = std::to_string(sim_.port());
    // With --json, use-sim prints the settings it stored as one object; the port goes in as text
    // and comes back as the same text.
    const CliResult useSim = cli_.Run({"--json", "config", "use-sim", port});
    ASSERT_EQ(useSim.status, 0) << useSim.err;
    EXPECT_EQ(Json::parse(useSim.out, nullptr, false),
              Json({{"Channel", "1"},
                    {"APISvrIP", "127.0.0.1"},
                    {"APISvrPort", port},
                    {"RoutingServiceUrl", sim_.BaseUrl()},
                    {"AccountDB", "RURIRA_Verova"}}));
    EXPECT_EQ(Setting(cli_, "AccountDB"), "RURIRA_Verova\n");
    // The simulator's t_user holds three rows, so a count of 3 shows the query reached the
    // simulator through the stored settings alone.
    const CliResult users = cli_.Run({"--json", "get-data", "select count(*) as n from t_user"});
    EXPECT_EQ(users.status, 0) << users.err;
    EXPECT_EQ(Json::parse(users.out, nullptr, false), Json::parse(R"([{"n":3}])"));
}

// Nothing is stored unless the simulator answered with an account set.
TEST_F(FirstRunTest, UseSimStoresNothingWithoutASimulatorOrWithABadPort) {
    // A port nothing listens on. The refused connection gives status 3 and a hint to start
    // tallysim on that same port.
    const RefusingPort closed;
    // Port text that is not a number, or lies outside 1 to 65535, is refused with status 2 and
    // names APISvrPort.
    const struct {
        std::string port;
        int status;
        std::string err;  // a part of standard error
    } cases[] = {
        {std::to_string(closed.port()), 3,
         "\nhint: is tallysim running? start it with: tallysim --port " + std::to_string(closed.port()) + "\n"},
        {"abc", 2, "APISvrPort"},
        {"0", 2, "APISvrPort"},
        {"65536", 2, "APISvrPort"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.port);
        const CliResult result = cli_.Run({"config", "use-sim", c.port});
        EXPECT_EQ(result.status, c.status);
        EXPECT_NE(result.err.find(c.err), std::string::npos) << result.err;
        // A failed use-sim prints no settings.
        EXPECT_EQ(result.out, "");
    }
    // After four failed attempts the values are still those of a fresh store, so no attempt wrote
    // anything.
    EXPECT_EQ(Setting(cli_, "Channel"), "2\n");
    EXPECT_EQ(Setting(cli_, "APISvrPort"), "10001\n");
    EXPECT_EQ(Setting(cli_, "AccountDB"), "\n");
}

TEST_F(FirstRunTest, AMissingAccountSetNamesTheCommandsThatChooseOne) {
    // Channel and port point at the simulator; the account set is left to each round below.
    for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>>{
             {"Channel", "1"}, {"APISvrPort", std::to_string(sim_.port())}}) {
        ASSERT_EQ(cli_.Run({"config", "set", key, value}).status, 0) << key;
    }
    const std::string hint =
        "\nhint: tallygate acct-list shows the account sets, tallygate config set AccountDB NAME chooses one "
        "(tallygate config use-sim chooses tallysim's)\n";
    // An empty name and a name the simulator does not know both fail with status 1 and end with
    // the same hint.
    for (const std::string accountSet : {"", "NoSuchSet"}) {
        SCOPED_TRACE(accountSet);
        ASSERT_EQ(cli_.Run({"config", "set", "AccountDB", accountSet}).status, 0);
        const CliResult result = cli_.Run({"get-data", "select 1"});
        EXPECT_EQ(result.status, 1);
        EXPECT_TRUE(result.err.starts_with("tallygate: ")) << result.err;
        EXPECT_TRUE(result.err.ends_with(hint)) << result.err;
    }
    // A failure that has nothing to do with the account set gets no hint.
    ASSERT_EQ(cli_.Run({"config", "set", "AccountDB", "RURIRA_Verova"}).status, 0);
    // With a valid account set, an error from the SQL itself is reported without the hint.
    const CliResult badSql = cli_.Run({"get-data", "select * from no_such_table"});
    EXPECT_EQ(badSql.status, 1);
    EXPECT_EQ(badSql.err.find("hint:"), std::string::npos) << badSql.err;
}

// An empty secret is stored only when asked for; the option belongs to
// config set alone.
TEST_F(FirstRunTest, AllowEmptyStoresAnEmptyValueFromStandardInput) {
    // A lone line break and empty input both count as an empty value.
    for (const std::string input : {"\n", ""}) {
        // The secret is made non-empty at the start of each round, so the check below proves the
        // empty value replaced it.
        ASSERT_EQ(cli_.Run({"config", "set", "client_secret", "kept-secret"}).status, 0);
        // "-" reads the value from standard input, which is given here as the second argument to
        // Run.
        const CliResult result = cli_.Run({"config", "set", "--allow-empty", "client_secret", "-"}, input);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(Setting(cli_, "client_secret"), "\n") << "input " << testing::PrintToString(input);
    }
    // The option given to any other command is a usage error, status 2.
    const CliResult elsewhere = cli_.Run({"--allow-empty", "acct-list"});
    EXPECT_EQ(elsewhere.status, 2);
    EXPECT_TRUE(elsewhere.err.starts_with("tallygate: --allow-empty applies only to config set\n")) << elsewhere.err;
}

// tallysim started with its output on a terminal, or into a pipe; stopped
// with SIGTERM once it has said where it listens. What it wrote, line
// breaks as "\n".
std::string SimOutput(const std::filesystem::path& dataDir, bool terminal) {
    // execv needs char* pointers into strings that stay alive until exec, and args owns them. Port
    // 0 lets tallysim pick a free port.
    std::vector<std::string> args{TALLYSIM_PROGRAM, "--port", "0", "--data", dataDir.string()};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    int fd = -1;
    int pipeEnds[2] = {-1, -1};
    pid_t pid = -1;
    if (terminal) {
        // forkpty gives the child a new terminal as its standard streams and hands the parent the
        // other side in fd.
        pid = forkpty(&fd, nullptr, nullptr, nullptr);
    } else if (pipe(pipeEnds) == 0) {
        pid = fork();
        if (pid == 0) {
            // Both output streams go to the pipe's write end, so the parent reads them as one
            // stream.
            dup2(pipeEnds[1], STDOUT_FILENO);
            dup2(pipeEnds[1], STDERR_FILENO);
        }
    }
    if (pid == 0) {
        execv(argv.front(), argv.data());
        // _exit rather than exit, so a failed exec does not run the parent's exit handlers in the
        // child's copy; 127 marks that failure.
        _exit(127);
    }
    if (!terminal) {
        // The parent must close its copy of the write end, or read would never see end of file
        // after tallysim exits.
        close(pipeEnds[1]);
        fd = pipeEnds[0];
    }
    // A failed forkpty, pipe or fork leaves pid at -1, and nothing was started.
    if (pid < 0 || fd < 0) return "cannot start tallysim";
    std::string output;
    bool stopped = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd ready{fd, POLLIN, 0};
        // Polls in 100 ms slices so the deadline is checked even while tallysim is silent; a poll
        // error also just retries.
        if (poll(&ready, 1, 100) <= 0) continue;
        char buffer[4096];
        const ssize_t got = read(fd, buffer, sizeof buffer);
        // End of the pipe, or EIO once the terminal's last user has gone.
        if (got <= 0) break;
        output.append(buffer, static_cast<std::size_t>(got));
        // The first complete line is the listening line. SIGTERM is sent once, and reading
        // continues to collect whatever tallysim writes before it exits.
        if (!stopped && output.find('\n') != std::string::npos) {
            kill(pid, SIGTERM);
            stopped = true;
        }
    }
    // Without a line by the deadline, the child is killed outright so that waitpid cannot hang.
    if (!stopped) kill(pid, SIGKILL);
    close(fd);
    int status = 0;
    waitpid(pid, &status, 0);
    // A terminal turns each "\n" into "\r\n", so dropping every '\r' makes both modes read alike.
    std::erase(output, '\r');
    return output;
}

TEST(TallysimStart, AtATerminalItShowsTheSettingsThatPointTheKitAtIt) {
    const TempDir folder;
    const std::string atTerminal = SimOutput(folder.path() / "data", true);
    // Everything up to the first line break; the port is what follows the last ':' in it.
    const std::string firstLine = atTerminal.substr(0, atTerminal.find('\n'));
    ASSERT_TRUE(firstLine.starts_with("listening on 127.0.0.1:")) << atTerminal;
    const std::string port = firstLine.substr(firstLine.rfind(':') + 1);
    // At a terminal, the listening line is followed by the commands that point the kit at this
    // port, first one by one and then all at once.
    EXPECT_EQ(atTerminal, firstLine + "\n" +
                              "Point the tallygate kit at this simulator with:\n"
                              "  tallygate config set Channel 1\n"
                              "  tallygate config set APISvrPort " + port + "\n"
                              "  tallygate config set AccountDB RURIRA_Verova\n"
                              "or all at once with:\n"
                              "  tallygate config use-sim " + port + "\n");

    // Into a pipe only the listening line is written, so the text holds exactly one line break.
    const std::string piped = SimOutput(folder.path() / "data", false);
    EXPECT_TRUE(piped.starts_with("listening on 127.0.0.1:")) << piped;
    EXPECT_EQ(std::count(piped.begin(), piped.end(), '\n'), 1) << piped;
}

}  // namespace
}  // namespace tallygate::test
