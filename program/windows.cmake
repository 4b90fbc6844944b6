# Windows: the gateway layer driven by the Win32 message loop. Not yet wired to an OPC server.
