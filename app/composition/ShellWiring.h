#pragma once
// The application shell in the program, once the framework runs:
//
//   messages     the user's other programs reach this one's windows
//                (platform/win InterProcess.h; other users refused)
//   hand-over    a window of its own thread that takes "quennix protocol",
//                "quennix protocol v2", "<product>SecondApplicationStart",
//                "SecondApplicationStart" and "Stop<product>ForSetup" and
//                hands them to the shell's hand-over receiver; until the
//                main window exists, what it would show goes to the log and
//                to the program's output, and nothing is called or sent
//   second start the second-start detector
//   firewall     the exception (not available here: logged)
//   trace file   deleted when it has grown beyond 250 MB
//   statistics   the start counted
#include <memory>
#include <string>

namespace ui::shell::SecondApplicationStartDetector {
class CDetector;
}
namespace ui::shell {
class IHandOverTarget;
}

namespace Talmo::App {

// What the shell asks of the program that runs it.
class IShellOwner {
public:
    virtual ~IShellOwner() = default;
    // A line for the program's output.
    virtual void Say(const std::string& line) = 0;
    // The program is asked to end (exit code, reason).
    virtual void Exit(int exitCode, const std::string& reason) = 0;
};

class CShellWiring {
public:
    CShellWiring();
    ~CShellWiring();
    CShellWiring(const CShellWiring&) = delete;
    CShellWiring& operator=(const CShellWiring&) = delete;

    // False with `error` when the hand-over can't be received.
    // `owner` outlives the shell's Stop.
    bool Start(IShellOwner& owner, std::string& error);
    // Without the framework lock.
    void Stop();
    // The main window's hand-over target (null before it exists and after
    // it is gone): what the hand-over brings goes to it.
    void SetMainWindowTarget(ui::shell::IHandOverTarget* window);

private:
    class CHandOverWindow;
    class CTarget;
    std::unique_ptr<CTarget> m_target;
    std::unique_ptr<CHandOverWindow> m_window;
    ui::shell::SecondApplicationStartDetector::CDetector* m_detector = nullptr;  // deleted by its own thread
    bool m_messages = false;
};

}  // namespace Talmo::App
