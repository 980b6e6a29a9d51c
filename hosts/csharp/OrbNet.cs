// orbnet for C# hosts: the exports of include/orbnet.h as P/Invoke
// declarations, for .NET and mono, on Windows (orbnet.dll, the 32-bit or
// the 64-bit one as the process is) and Linux (liborbnet.so.0).
//
// The header is the contract; this file only says it in C#. Names are the
// exports' own and the records' fields and parameters are the header's, so
// the header's comments document them. Every export uses the C calling
// convention. Text goes in as string; a buffer the library writes text
// into is a StringBuilder with the capacity the header asks for; data
// buffers are byte arrays.
//
// A record's host is copied into its 1024 bytes by the marshaller, which
// cuts a text that does not fit without a word, so the library would never
// see it to refuse it: every function here that takes an OrbNetAddr throws
// ArgumentException instead, before the call, for a host of 1024 bytes or
// more as the marshaller encodes it (CharSet.Ansi: UTF-8 on mono and on
// .NET off Windows, the ANSI code page on Windows).
//
// Linux: the library's run-time name is liborbnet.so.0 (liborbnet.so is
// only the development link). Mono finds it through OrbNet.dll.config (a
// dllmap) beside the assembly that holds this file, named after that
// assembly; .NET through the resolver below.
using System;
using System.Runtime.InteropServices;
using System.Text;

[StructLayout(LayoutKind.Sequential, CharSet = CharSet.Ansi)]
public struct OrbNetAddr
{
    [MarshalAs(UnmanagedType.ByValTStr, SizeConst = 1024)]
    public string host;
    public int port;
}

[StructLayout(LayoutKind.Sequential)]
public struct OrbNetSockAddr
{
    public ushort family;
    public ushort port;
    public uint addr;
    [MarshalAs(UnmanagedType.ByValArray, SizeConst = 8)]
    public byte[] zero;
}

// The record behind a handle: Marshal.PtrToStructure(handle, typeof(OrbNetEndpoint)).
[StructLayout(LayoutKind.Sequential)]
public struct OrbNetEndpoint
{
    public OrbNetSockAddr address;
    public uint socket;
}

public static class OrbNet
{
    public const string Library = "orbnet";

    // Handles (OrbNetHandle) are IntPtr.
    public static readonly IntPtr ORBNET_FAILED = IntPtr.Zero;
    public static readonly IntPtr ORBNET_TIMED_OUT = new IntPtr(-1);
    public static readonly IntPtr ORBNET_INVALID = new IntPtr(-2);
    public const uint ORBNET_NO_SOCKET = 0xFFFFFFFF;

    // The host field's size: a host fits with at most 1023 bytes and its NUL.
    public const int HostSize = 1024;

    static void CheckHost(OrbNetAddr record, string parameter)
    {
        if (record.host == null)
            return;  // marshalled as empty text
        // The bytes the marshaller makes of it, up to their first NUL, as
        // the library reads them.
        IntPtr text = Marshal.StringToHGlobalAnsi(record.host);
        int length = 0;
        try {
            while (length < HostSize && Marshal.ReadByte(text, length) != 0)
                ++length;
        } finally {
            Marshal.FreeHGlobal(text);
        }
        if (length >= HostSize)
            throw new ArgumentException(String.Format(
                "the host text ({0} characters) needs {1} bytes or more; the record holds at most {2} and the NUL",
                record.host.Length, HostSize, HostSize - 1), parameter);
    }

    static OrbNet()
    {
        LoadForBitness();
#if NETCOREAPP3_0_OR_GREATER
        // .NET would look for liborbnet.so, which only the development files hold.
        NativeLibrary.SetDllImportResolver(typeof(OrbNet).Assembly, (name, assembly, path) =>
        {
            IntPtr loaded;
            return name == Library && !RuntimeInformation.IsOSPlatform(OSPlatform.Windows) &&
                NativeLibrary.TryLoad("liborbnet.so.0", assembly, path, out loaded) ? loaded : IntPtr.Zero;
        });
#endif
    }

    // An AnyCPU program on Windows may carry both DLLs below its folder, in
    // x86\ and x64\ (the NuGet package's build targets put them there for
    // .NET Framework): the one of the process's bitness is loaded here,
    // before the first call, and the DllImport name then finds it loaded.
    // Without those folders nothing happens and Windows searches as usual.
    static void LoadForBitness()
    {
        if (Environment.OSVersion.Platform != PlatformID.Win32NT)
            return;
        string file = System.IO.Path.Combine(AppDomain.CurrentDomain.BaseDirectory,
            IntPtr.Size == 8 ? "x64" : "x86", "orbnet.dll");
        if (System.IO.File.Exists(file))
            Kernel32.LoadLibraryW(file);
    }

    static class Kernel32
    {
        [DllImport("kernel32", CharSet = CharSet.Unicode, SetLastError = true)]
        public static extern IntPtr LoadLibraryW(string path);
    }

    [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
    public static extern int OrbNetInit();

    [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
    public static extern int OrbNetDone();

    [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
    public static extern int OrbNetReadToFile();

    [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
    public static extern int OrbNetSendFile();

    [DllImport(Library, EntryPoint = "FillAddr", CallingConvention = CallingConvention.Cdecl, CharSet = CharSet.Ansi)]
    static extern int FillAddrRecord(ref OrbNetAddr record, string host, int port);

    public static int FillAddr(ref OrbNetAddr record, string host, int port)
    {
        CheckHost(record, "record");
        return FillAddrRecord(ref record, host, port);
    }

    [DllImport(Library, CallingConvention = CallingConvention.Cdecl, CharSet = CharSet.Ansi)]
    public static extern int constr_name(ref OrbNetSockAddr @out, string host, int port);

    // out: capacity 1025 suffices for any host of at most 1024 characters.
    [DllImport(Library, CallingConvention = CallingConvention.Cdecl, CharSet = CharSet.Ansi)]
    public static extern int OrbNetGetFullHostName(string host, StringBuilder @out);

    // The text belongs to the library: read it with Marshal.PtrToStringAnsi
    // at once, never release it (a string result would be released).
    [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
    public static extern IntPtr OrbNetIP2Name(uint address);

    // out: capacity 16.
    [DllImport(Library, CallingConvention = CallingConvention.Cdecl, CharSet = CharSet.Ansi)]
    public static extern int OrbNetGetConnectedHostName(IntPtr handle, StringBuilder @out);

    [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
    public static extern int OrbNetGetConnectedHostIP(IntPtr handle, out uint @out);

    [DllImport(Library, EntryPoint = "OrbNetConnect", CallingConvention = CallingConvention.Cdecl)]
    static extern IntPtr OrbNetConnectRecord(OrbNetAddr address, int timeout_seconds);

    public static IntPtr OrbNetConnect(OrbNetAddr address, int timeout_seconds)
    {
        CheckHost(address, "address");
        return OrbNetConnectRecord(address, timeout_seconds);
    }

    [DllImport(Library, EntryPoint = "OrbNetServerStart", CallingConvention = CallingConvention.Cdecl)]
    static extern IntPtr OrbNetServerStartRecord(OrbNetAddr address);

    public static IntPtr OrbNetServerStart(OrbNetAddr address)
    {
        CheckHost(address, "address");
        return OrbNetServerStartRecord(address);
    }

    [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
    public static extern IntPtr OrbNetServerWaitForConnection(IntPtr server, int timeout_seconds);

    [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
    public static extern void OrbNetServerStop(IntPtr handle);

    [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
    public static extern void OrbNetCloseConnection(IntPtr handle);

    [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
    public static extern int OrbNetRecv(IntPtr handle, [Out] byte[] buffer, int size, int timeout_seconds);

    [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
    public static extern int OrbNetRecvBuffer(IntPtr handle, [Out] byte[] buffer, uint size, int timeout_seconds);

    [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
    public static extern int OrbNetSend(IntPtr handle, byte[] data, uint length, int timeout_seconds);

    [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
    public static extern int OrbNetSendBuffer(IntPtr handle, byte[] data, uint length, int timeout_seconds);

    [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
    public static extern int OrbNetSendRetCode(IntPtr handle, int code);

    [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
    public static extern int OrbNetRecvRetCode(IntPtr handle);

    [DllImport(Library, EntryPoint = "OrbNetServerDgStart", CallingConvention = CallingConvention.Cdecl)]
    static extern IntPtr OrbNetServerDgStartRecord(OrbNetAddr address);

    public static IntPtr OrbNetServerDgStart(OrbNetAddr address)
    {
        CheckHost(address, "address");
        return OrbNetServerDgStartRecord(address);
    }

    [DllImport(Library, EntryPoint = "OrbNetDgRecv", CallingConvention = CallingConvention.Cdecl)]
    static extern int OrbNetDgRecvRecord(IntPtr handle, [Out] byte[] buffer, int size, ref OrbNetAddr from,
        int timeout_seconds);

    public static int OrbNetDgRecv(IntPtr handle, byte[] buffer, int size, ref OrbNetAddr from, int timeout_seconds)
    {
        CheckHost(from, "from");
        return OrbNetDgRecvRecord(handle, buffer, size, ref from, timeout_seconds);
    }

    [DllImport(Library, EntryPoint = "OrbNetDgSend", CallingConvention = CallingConvention.Cdecl)]
    static extern int OrbNetDgSendRecord(OrbNetAddr address, byte[] data, int length);

    public static int OrbNetDgSend(OrbNetAddr address, byte[] data, int length)
    {
        CheckHost(address, "address");
        return OrbNetDgSendRecord(address, data, length);
    }

    [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
    public static extern void OrbNetServerDgStop(IntPtr handle);
}
