{ orbnet for Pascal hosts: the exports of include/orbnet.h as a unit in
  Delphi syntax, for Delphi and Free Pascal, on Windows (orbnet.dll, the
  32-bit or the 64-bit one as the program is) and Linux (liborbnet.so.0).

  The header is the contract; this unit only says it in Pascal. Names are
  the exports' own and the records' fields are the header's, so the
  header's comments document them; a parameter is renamed only where its
  name is a Pascal word (record, out). Every export uses the C calling
  convention (cdecl), records are laid out as C lays them out, and pointers
  stay pointers: text is PAnsiChar, data is Pointer.

  Beside the exports, OrbNetAddress fills a record from an AnsiString and
  refuses a host that does not fit rather than cut it. Text passes as the
  bytes the program holds (an AnsiString's bytes as they are).

  The library is not told a buffer's size. Every function that takes a
  buffer has an overload beside the PAnsiChar (or Pointer) one that takes
  an open array of Byte (a TBytes, a static array, Slice(a, n), or a[i..j]
  in Free Pascal) or, for the name functions' out-buffers, of AnsiChar: it
  raises EArgumentException, before the call and without touching the
  socket, for a size past the array's end (compared as the parameter has
  it: a UInt32 size that came from a negative number is huge) and for an
  out-buffer shorter than the library may write. A size of 0, a negative
  one and an empty array (passed as nil) reach the library and get its
  result.
  PAnsiChar and Pointer buffers are the caller's to size, as in C. }
unit orbnet;

{$IFDEF FPC}
  {$MODE DELPHI}
  {$PACKRECORDS C}
{$ELSE}
  {$ALIGN 8}
{$ENDIF}

interface

uses
  SysUtils;

const
{$IFDEF MSWINDOWS}
  OrbNetLibrary = 'orbnet.dll';
{$ELSE}
  { The run-time name: liborbnet.so is only the development link. }
  OrbNetLibrary = 'liborbnet.so.0';
{$ENDIF}

type
  OrbNetAddr = record
    host: array[0..1023] of AnsiChar;
    port: Int32;
  end;
  POrbNetAddr = ^OrbNetAddr;

  OrbNetSockAddr = record
    family: UInt16;
    port: UInt16;
    addr: UInt32;
    zero: array[0..7] of Byte;
  end;
  POrbNetSockAddr = ^OrbNetSockAddr;

  OrbNetEndpoint = record
    address: OrbNetSockAddr;
    socket: UInt32;
  end;
  OrbNetHandle = ^OrbNetEndpoint;

const
  ORBNET_FAILED = OrbNetHandle(0);
  ORBNET_TIMED_OUT = OrbNetHandle(NativeInt(-1));
  ORBNET_INVALID = OrbNetHandle(NativeInt(-2));
  ORBNET_NO_SOCKET = UInt32($FFFFFFFF);
  { The host field's size: a host fits with at most 1023 bytes and its NUL. }
  OrbNetHostSize = 1024;

{ An address record holding host and port. Raises EArgumentException for a
  host of OrbNetHostSize bytes or more, which the record cannot hold. }
function OrbNetAddress(const host: AnsiString; port: Int32): OrbNetAddr;

function OrbNetInit: Int32; cdecl; external OrbNetLibrary;
function OrbNetDone: Int32; cdecl; external OrbNetLibrary;
function OrbNetReadToFile: Int32; cdecl; external OrbNetLibrary;
function OrbNetSendFile: Int32; cdecl; external OrbNetLibrary;

function FillAddr(rec: POrbNetAddr; host: PAnsiChar; port: Int32): Int32; cdecl; external OrbNetLibrary;
function constr_name(output: POrbNetSockAddr; host: PAnsiChar; port: Int32): Int32; cdecl; external OrbNetLibrary;
function OrbNetGetFullHostName(host: PAnsiChar; output: PAnsiChar): Int32; overload; cdecl;
  external OrbNetLibrary;
{ The text belongs to the library: copy it at once, never release it. }
function OrbNetIP2Name(address: UInt32): PAnsiChar; cdecl; external OrbNetLibrary;
function OrbNetGetConnectedHostName(handle: OrbNetHandle; output: PAnsiChar): Int32; overload; cdecl;
  external OrbNetLibrary;
function OrbNetGetConnectedHostIP(handle: OrbNetHandle; output: PUInt32): Int32; cdecl; external OrbNetLibrary;

function OrbNetConnect(address: OrbNetAddr; timeout_seconds: Int32): OrbNetHandle; cdecl; external OrbNetLibrary;
function OrbNetServerStart(address: OrbNetAddr): OrbNetHandle; cdecl; external OrbNetLibrary;
function OrbNetServerWaitForConnection(server: OrbNetHandle; timeout_seconds: Int32): OrbNetHandle; cdecl;
  external OrbNetLibrary;
procedure OrbNetServerStop(handle: OrbNetHandle); cdecl; external OrbNetLibrary;
procedure OrbNetCloseConnection(handle: OrbNetHandle); cdecl; external OrbNetLibrary;

function OrbNetRecv(handle: OrbNetHandle; buffer: PAnsiChar; size: Int32; timeout_seconds: Int32): Int32;
  overload; cdecl; external OrbNetLibrary;
function OrbNetRecvBuffer(handle: OrbNetHandle; buffer: PAnsiChar; size: UInt32; timeout_seconds: Int32): Int32;
  overload; cdecl; external OrbNetLibrary;
function OrbNetSend(handle: OrbNetHandle; data: PAnsiChar; length: UInt32; timeout_seconds: Int32): Int32;
  overload; cdecl; external OrbNetLibrary;
function OrbNetSendBuffer(handle: OrbNetHandle; data: Pointer; length: UInt32; timeout_seconds: Int32): Int32;
  overload; cdecl; external OrbNetLibrary;

function OrbNetSendRetCode(handle: OrbNetHandle; code: Int32): Int32; cdecl; external OrbNetLibrary;
function OrbNetRecvRetCode(handle: OrbNetHandle): Int32; cdecl; external OrbNetLibrary;

function OrbNetServerDgStart(address: OrbNetAddr): OrbNetHandle; cdecl; external OrbNetLibrary;
function OrbNetDgRecv(handle: OrbNetHandle; buffer: PAnsiChar; size: Int32; from: POrbNetAddr;
  timeout_seconds: Int32): Int32; overload; cdecl; external OrbNetLibrary;
function OrbNetDgSend(address: OrbNetAddr; data: Pointer; length: Int32): Int32; overload; cdecl;
  external OrbNetLibrary;
procedure OrbNetServerDgStop(handle: OrbNetHandle); cdecl; external OrbNetLibrary;

{ The overloads that check sizes against the array passed (see above). }
function OrbNetGetFullHostName(host: PAnsiChar; var output: array of AnsiChar): Int32; overload;
function OrbNetGetConnectedHostName(handle: OrbNetHandle; var output: array of AnsiChar): Int32; overload;
function OrbNetRecv(handle: OrbNetHandle; var buffer: array of Byte; size: Int32; timeout_seconds: Int32): Int32;
  overload;
function OrbNetRecvBuffer(handle: OrbNetHandle; var buffer: array of Byte; size: UInt32;
  timeout_seconds: Int32): Int32; overload;
function OrbNetSend(handle: OrbNetHandle; const data: array of Byte; length: UInt32; timeout_seconds: Int32): Int32;
  overload;
function OrbNetSendBuffer(handle: OrbNetHandle; const data: array of Byte; length: UInt32;
  timeout_seconds: Int32): Int32; overload;
function OrbNetDgRecv(handle: OrbNetHandle; var buffer: array of Byte; size: Int32; from: POrbNetAddr;
  timeout_seconds: Int32): Int32; overload;
function OrbNetDgSend(address: OrbNetAddr; const data: array of Byte; length: Int32): Int32; overload;
{ A TBytes converts to Pointer as well as to an open array: these make the
  checked overload the closer match for the two exports that take Pointer. }
function OrbNetSendBuffer(handle: OrbNetHandle; const data: TBytes; length: UInt32; timeout_seconds: Int32): Int32;
  overload;
function OrbNetDgSend(address: OrbNetAddr; const data: TBytes; length: Int32): Int32; overload;

implementation

function OrbNetAddress(const host: AnsiString; port: Int32): OrbNetAddr;
begin
  if Length(host) >= OrbNetHostSize then
    raise EArgumentException.CreateFmt('host: %d bytes do not fit the record''s %d with the NUL',
      [Length(host), OrbNetHostSize]);
  FillChar(Result, SizeOf(Result), 0);
  if Length(host) > 0 then
    Move(host[1], Result.host[0], Length(host));
  Result.port := port;
end;

{ Raises EArgumentException for size past the end of an array of length
  bytes named what. }
procedure CheckSize(const what, sizeName: string; size: Int64; length: Integer);
begin
  if size > length then
    raise EArgumentException.CreateFmt('%s: %d is more than the %d bytes of %s: pass at most %d',
      [sizeName, size, length, what, length]);
end;

{ The first byte of an array of length bytes, nil for an empty one. }
function First(const bytes: array of Byte): Pointer;
begin
  if Length(bytes) = 0 then
    Result := nil
  else
    Result := @bytes[0];
end;

function OrbNetGetFullHostName(host: PAnsiChar; var output: array of AnsiChar): Int32; overload;
var
  needed: Integer;
begin
  if host <> nil then begin
    needed := StrLen(host) + 1;
    if Length(output) < needed then
      raise EArgumentException.CreateFmt('output: %d bytes are fewer than host (%d bytes) and its NUL: pass %d or more ' +
        '(1025 hold any name)', [Length(output), needed - 1, needed]);
  end;
  if Length(output) = 0 then
    Result := OrbNetGetFullHostName(host, PAnsiChar(nil))
  else
    Result := OrbNetGetFullHostName(host, PAnsiChar(@output[0]));
end;

function OrbNetGetConnectedHostName(handle: OrbNetHandle; var output: array of AnsiChar): Int32; overload;
begin
  if Length(output) < 16 then
    raise EArgumentException.CreateFmt('output: %d bytes are fewer than a dotted address and its NUL: pass 16 or more',
      [Length(output)]);
  Result := OrbNetGetConnectedHostName(handle, PAnsiChar(@output[0]));
end;

function OrbNetRecv(handle: OrbNetHandle; var buffer: array of Byte; size: Int32; timeout_seconds: Int32): Int32; overload;
begin
  CheckSize('buffer', 'size', size, Length(buffer));
  Result := OrbNetRecv(handle, PAnsiChar(First(buffer)), size, timeout_seconds);
end;

function OrbNetRecvBuffer(handle: OrbNetHandle; var buffer: array of Byte; size: UInt32;
  timeout_seconds: Int32): Int32; overload;
begin
  CheckSize('buffer', 'size', size, Length(buffer));
  Result := OrbNetRecvBuffer(handle, PAnsiChar(First(buffer)), size, timeout_seconds);
end;

function OrbNetSend(handle: OrbNetHandle; const data: array of Byte; length: UInt32; timeout_seconds: Int32): Int32; overload;
begin
  CheckSize('data', 'length', length, System.Length(data));
  Result := OrbNetSend(handle, PAnsiChar(First(data)), length, timeout_seconds);
end;

function OrbNetSendBuffer(handle: OrbNetHandle; const data: array of Byte; length: UInt32;
  timeout_seconds: Int32): Int32; overload;
begin
  CheckSize('data', 'length', length, System.Length(data));
  Result := OrbNetSendBuffer(handle, First(data), length, timeout_seconds);
end;

function OrbNetDgRecv(handle: OrbNetHandle; var buffer: array of Byte; size: Int32; from: POrbNetAddr;
  timeout_seconds: Int32): Int32; overload;
begin
  CheckSize('buffer', 'size', size, Length(buffer));
  Result := OrbNetDgRecv(handle, PAnsiChar(First(buffer)), size, from, timeout_seconds);
end;

function OrbNetDgSend(address: OrbNetAddr; const data: array of Byte; length: Int32): Int32; overload;
begin
  CheckSize('data', 'length', length, System.Length(data));
  Result := OrbNetDgSend(address, First(data), length);
end;

function OrbNetSendBuffer(handle: OrbNetHandle; const data: TBytes; length: UInt32; timeout_seconds: Int32): Int32;
  overload;
begin
  CheckSize('data', 'length', length, System.Length(data));
  Result := OrbNetSendBuffer(handle, Pointer(data), length, timeout_seconds);
end;

function OrbNetDgSend(address: OrbNetAddr; const data: TBytes; length: Int32): Int32; overload;
begin
  CheckSize('data', 'length', length, System.Length(data));
  Result := OrbNetDgSend(address, Pointer(data), length);
end;

end.
