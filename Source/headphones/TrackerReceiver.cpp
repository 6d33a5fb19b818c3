#include "TrackerReceiver.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <sys/socket.h>

namespace
{
std::mutex registryLock;
std::map<int, std::weak_ptr<TrackerReceiver>> registry; ///< under registryLock; an expired entry is a port closing

constexpr int deepestBundle = 8; ///< bundles nested deeper than this are passed by
} // namespace

std::shared_ptr<TrackerReceiver> TrackerReceiver::follow (int port, bool onNetwork, Follower& follower, juce::String& problem)
{
    problem = {};
    if (port < lowestPort || port > highestPort)
    {
        problem = "port " + juce::String (port) + " is not a UDP port: choose one from " + juce::String (lowestPort) + " to " + juce::String (highestPort);
        return nullptr;
    }
    std::shared_ptr<TrackerReceiver> r;
    for (int attempt = 0; r == nullptr; ++attempt)
    {
        std::unique_lock<std::mutex> lock (registryLock);
        const auto found = registry.find (port);
        if (found != registry.end())
        {
            r = found->second.lock();
            if (r == nullptr)
            {
                // The last instance that followed it is closing it: a moment, then again.
                lock.unlock();
                if (attempt > 200)
                {
                    problem = "port " + juce::String (port) + " is still closing";
                    return nullptr;
                }
                juce::Thread::sleep (10);
                continue;
            }
            if (onNetwork && ! r->onTheNetwork())
            {
                juce::String why;
                if (! r->bind (true, why) && r->bind (false, problem))
                    problem = "listening on this computer only: " + why;
            }
            break;
        }
        r = std::shared_ptr<TrackerReceiver> (new TrackerReceiver (port), [] (TrackerReceiver* closing) {
            const int closingPort = closing->port();
            delete closing;
            const std::lock_guard<std::mutex> guard (registryLock);
            if (const auto entry = registry.find (closingPort); entry != registry.end() && entry->second.expired())
                registry.erase (entry);
        });
        if (! r->bind (onNetwork, problem))
            return nullptr;
        registry[port] = r;
    }
    const std::lock_guard<std::mutex> lock (r->followersLock);
    r->followers.push_back (&follower);
    return r;
}

TrackerReceiver::TrackerReceiver (int port) : portNumber (port)
{
    receiver.addListener (this);
    receiver.registerFormatErrorHandler ([this] (const char*, int) { ++packets; });
}

TrackerReceiver::~TrackerReceiver()
{
    // Closed first: its thread may be inside the call to this very listener, and removing
    // the last listener while the thread walks the list frees what it walks.
    close();
    receiver.removeListener (this);
}

void TrackerReceiver::close()
{
    // The socket shut first wakes the receiver's thread at once, rather than at its next
    // tenth of a second: by the system's call on its handle (Linux wakes a socket's waiting
    // readers even when it says an unconnected one is not connected), not the framework's
    // shutdown(), which writes the handle while that thread reads it.
    if (socket != nullptr)
        ::shutdown (socket->getRawSocketHandle(), SHUT_RDWR);
    receiver.disconnect();
    socket.reset();
}

void TrackerReceiver::leave (Follower& follower)
{
    const std::lock_guard<std::mutex> lock (followersLock);
    followers.erase (std::remove (followers.begin(), followers.end(), &follower), followers.end());
}

bool TrackerReceiver::bind (bool onNetwork, juce::String& problem)
{
    // The framework's sockets ask to reuse the address, which lets a second program bind a
    // port the first holds and take its packets: asked not to, a held port is refused.
    close();
    auto next = std::make_unique<juce::DatagramSocket> (false);
    const int handle = next->getRawSocketHandle();
    if (handle < 0)
    {
        problem = "cannot open a socket: " + juce::String (std::strerror (errno));
        return false;
    }
    const int off = 0;
    ::setsockopt (handle, SOL_SOCKET, SO_REUSEADDR, &off, sizeof (off));
    errno = 0;
    if (! next->bindToPort (portNumber, onNetwork ? juce::String() : juce::String ("127.0.0.1")))
    {
        const int error = errno;
        if (error == EADDRINUSE)
            problem = "port " + juce::String (portNumber) + " is in use by another program";
        else
            problem = "cannot listen on port " + juce::String (portNumber) + ": " + juce::String (std::strerror (error != 0 ? error : EINVAL));
        return false;
    }
    socket = std::move (next);
    network = onNetwork;
    if (! receiver.connectToSocket (*socket))
    {
        problem = "cannot listen on port " + juce::String (portNumber);
        socket.reset();
        return false;
    }
    return true;
}

void TrackerReceiver::oscMessageReceived (const juce::OSCMessage& m)
{
    ++packets;
    handle (m);
}

void TrackerReceiver::oscBundleReceived (const juce::OSCBundle& bundle)
{
    ++packets;
    const auto each = [this] (const juce::OSCBundle& b, int depth, auto& self) -> void {
        for (const auto& element : b)
        {
            if (element.isMessage())
                handle (element.getMessage());
            else if (element.isBundle() && depth < deepestBundle)
                self (element.getBundle(), depth + 1, self);
        }
    };
    each (bundle, 1, each);
}

void TrackerReceiver::handle (const juce::OSCMessage& m)
{
    const std::lock_guard<std::mutex> lock (followersLock);
    if (const auto turn = trackerforms::turnOf (m, separate))
    {
        for (auto* f : followers)
            f->trackerTurned (*turn);
        return;
    }
    const auto address = m.getAddressPattern().toString();
    for (auto* f : followers)
        f->trackerIgnored (address);
}
