// Prints the records' sizes, their fields' offsets and sizes, the handle
// values and the functions as OrbNet.cs declares them, in the form of
// hosts/layout.c, for the test to compare with the C header's. A function
// is printed, by the name it is imported as, only when it is declared for
// the C calling convention and the library has it. (The functions that
// take a record or a buffer import it privately and check it in public
// methods of its name, overloads where a buffer may be an array, a part of
// one or an IntPtr.)
using System;
using System.Reflection;
using System.Runtime.InteropServices;

static class Layout
{
    static void Record(Type record)
    {
        Console.WriteLine("size {0} {1}", record.Name, Marshal.SizeOf(record));
        foreach (FieldInfo field in record.GetFields()) {
            Console.WriteLine("offset {0}.{1} {2}", record.Name, field.Name, Marshal.OffsetOf(record, field.Name));
            Console.WriteLine("size {0}.{1} {2}", record.Name, field.Name, MarshalledSize(field));
        }
    }

    // A field's size in the native record: a text or array field has the
    // size of its marshalling attribute (ANSI text: a byte per character).
    static int MarshalledSize(FieldInfo field)
    {
        object[] marshalAs = field.GetCustomAttributes(typeof(MarshalAsAttribute), false);
        if (marshalAs.Length == 0)
            return Marshal.SizeOf(field.FieldType);
        var attribute = (MarshalAsAttribute)marshalAs[0];
        if (attribute.Value == UnmanagedType.ByValTStr)
            return attribute.SizeConst;
        return attribute.SizeConst * Marshal.SizeOf(field.FieldType.GetElementType());
    }

    static int Main()
    {
        Record(typeof(OrbNetAddr));
        Record(typeof(OrbNetSockAddr));
        Record(typeof(OrbNetEndpoint));
        Console.WriteLine("value ORBNET_FAILED {0}", OrbNet.ORBNET_FAILED.ToInt64());
        Console.WriteLine("value ORBNET_TIMED_OUT {0}", OrbNet.ORBNET_TIMED_OUT.ToInt64());
        Console.WriteLine("value ORBNET_INVALID {0}", OrbNet.ORBNET_INVALID.ToInt64());
        Console.WriteLine("value ORBNET_NO_SOCKET {0}", OrbNet.ORBNET_NO_SOCKET);
        int result = 0;
        foreach (MethodInfo method in typeof(OrbNet).GetMethods(BindingFlags.Public | BindingFlags.NonPublic |
                     BindingFlags.Static)) {
            object[] imports = method.GetCustomAttributes(typeof(DllImportAttribute), false);
            if (imports.Length == 0)
                continue;
            var import = (DllImportAttribute)imports[0];
            string name = import.EntryPoint ?? method.Name;
            if (Array.FindIndex(typeof(OrbNet).GetMethods(BindingFlags.Public | BindingFlags.Static),
                    m => m.Name == name) < 0) {
                Console.Error.WriteLine("{0}: no public method of that name", name);
                result = 1;
            }
            try {
                Marshal.Prelink(method);  // finds the name in the library
            } catch (Exception e) {
                Console.Error.WriteLine("{0}: {1}", name, e.Message);
                result = 1;
                continue;
            }
            if (import.CallingConvention == CallingConvention.Cdecl)
                Console.WriteLine("function {0}", name);
            else
                Console.WriteLine("function {0} with {1}", name, import.CallingConvention);
        }
        return result;
    }
}
