#include "lsp/server.h"

#include "lsp/framing.h"
#include "lsp/protocol.h"

namespace kelp::lsp {

int run_language_server(std::istream& in, std::ostream& out) {
    Conversation conversation;
    FrameReader reader(in);
    for (;;) {
        Frame frame = reader.next();
        // The editor went away without "exit": 0 still when it had asked for the shutdown.
        if (frame.status == Frame::End) return conversation.exit_status();
        std::vector<std::string> replies =
            frame.status == Frame::Bad ? conversation.bad_frame(frame.problem) : conversation.receive(frame.body);
        for (const std::string& reply : replies)
            if (!write_frame(out, reply)) return 1;
        if (conversation.ended()) return conversation.exit_status();
    }
}

}  // namespace kelp::lsp
