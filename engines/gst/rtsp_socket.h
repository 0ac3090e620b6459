// The TCP connection that rtspsrc opens to a device, claimed so that the engine can close it.
//
// rtspsrc interrupts a request only between reads: a device that trickles its answer or sends an
// endless header keeps its read going for ever, and taking the element down waits for that read.
// So each RTSP stream claims its control connection when rtspsrc is about to send the first
// request on it (its "before-send" signal, on rtspsrc's thread): the one TCP socket of this
// process to the device's port that has sent nothing yet and that no other stream claimed. The
// claim is a duplicate of the descriptor, so closing it or rtspsrc's own close never turns it into
// somebody else's descriptor; shutting it down ends rtspsrc's read at once.
#pragma once

#include <string>

namespace kovel {

class RtspSocketClaim {
public:
    RtspSocketClaim() = default;
    ~RtspSocketClaim() { release(); }
    RtspSocketClaim(const RtspSocketClaim&) = delete;
    RtspSocketClaim& operator=(const RtspSocketClaim&) = delete;

    // Claims the fresh connection to the port, once; later calls do nothing. Thread-safe.
    void claim(int peerPort);
    // Ends the connection's reads and writes (rtspsrc then sees the device close it).
    void shutDown();
    // Forgets the claim (after the element has gone down).
    void release();

private:
    int fd_ = -1;          // the duplicate, or -1; guarded by the claims' mutex
    unsigned long inode_ = 0;
};

// The TCP port of an rtsp:// or rtsps:// URL (554 or 322 when it names none), 0 for others.
int rtspPortOf(const std::string& url);

}  // namespace kovel
