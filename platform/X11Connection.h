#pragma once
// One X connection per thread: the editors on the host's main thread share that thread's
// connection (their child windows and events); each render thread opens its own for its GL
// context. Connections are opened on first use and closed when their thread's last user lets go.
typedef struct _XDisplay Display;

namespace QN {

class X11Connection {
public:
    // The calling thread's connection (opened on $DISPLAY when it has none), counted; none
    // when no X server answers.
    static Display* Acquire();
    // Lets go of the calling thread's connection; the last release closes it.
    static void Release();
};

} // namespace QN
