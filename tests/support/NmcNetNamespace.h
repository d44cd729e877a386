#ifndef NMC_TEST_NET_NAMESPACE_H
#define NMC_TEST_NET_NAMESPACE_H

#include <functional>
#include <string>

// A network namespace of the test's own ("ip netns add"), deleted with everything in
// it when the object goes. Needs root; IsRoot says whether a test can make one.
class NmcNetNamespace {
public:
    // name is a short prefix; the process id is added so parallel runs do not meet.
    explicit NmcNetNamespace(const std::string& name);
    ~NmcNetNamespace();
    NmcNetNamespace(const NmcNetNamespace&) = delete;
    NmcNetNamespace& operator=(const NmcNetNamespace&) = delete;

    static bool IsRoot();

    const std::string& Name() const { return m_name; }
    bool Exists() const { return m_created; }
    // Runs "ip -n <name> <arguments>"; true on success.
    bool Ip(const std::string& arguments) const;
    // Moves the calling thread into the namespace; true on success. Sockets the thread
    // makes afterwards belong to it.
    bool Enter() const;
    // Runs the body in a child process inside the namespace and returns its text
    // (by convention empty for success); a child that fails to enter, dies or takes
    // longer than the time gives a text saying so.
    std::string RunInside(const std::function<std::string()>& body, unsigned int milliseconds = 20000) const;

private:
    std::string m_name;
    bool m_created;
};

#endif
