// The composition root's wiring: the few links through which lower layers reach the layers
// above them (the store asks the object model, the object model and the libraries ask the
// interpreter, the memory check asks for a flush). Everything else calls downward directly.
#pragma once

namespace kelp {

// Links every layer to the ones above it; done once before the interpreter starts.
void connect_layers();
// The window manager's built-ins join the built-in table (part of connect_layers).
void connect_window_builtins();
// Its two halves: the store to the object model (with the flush the memory check asks for), and
// the object model and the libraries to the interpreter.
void connect_object_model();
void connect_interpreter();

}  // namespace kelp
