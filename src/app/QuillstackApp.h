#pragma once

namespace qs {

// The program entry: the application objects, the delegate, the event loop.
struct QuillstackApp {
    static int main(int argc, char** argv);
};

} // namespace qs
