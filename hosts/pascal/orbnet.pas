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
  bytes the program holds (an AnsiString's bytes as they are). }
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
function OrbNetGetFullHostName(host: PAnsiChar; output: PAnsiChar): Int32; cdecl; external OrbNetLibrary;
{ The text belongs to the library: copy it at once, never release it. }
function OrbNetIP2Name(address: UInt32): PAnsiChar; cdecl; external OrbNetLibrary;
function OrbNetGetConnectedHostName(handle: OrbNetHandle; output: PAnsiChar): Int32; cdecl; external OrbNetLibrary;
function OrbNetGetConnectedHostIP(handle: OrbNetHandle; output: PUInt32): Int32; cdecl; external OrbNetLibrary;

function OrbNetConnect(address: OrbNetAddr; timeout_seconds: Int32): OrbNetHandle; cdecl; external OrbNetLibrary;
function OrbNetServerStart(address: OrbNetAddr): OrbNetHandle; cdecl; external OrbNetLibrary;
function OrbNetServerWaitForConnection(server: OrbNetHandle; timeout_seconds: Int32): OrbNetHandle; cdecl;
  external OrbNetLibrary;
procedure OrbNetServerStop(handle: OrbNetHandle); cdecl; external OrbNetLibrary;
procedure OrbNetCloseConnection(handle: OrbNetHandle); cdecl; external OrbNetLibrary;

function OrbNetRecv(handle: OrbNetHandle; buffer: PAnsiChar; size: Int32; timeout_seconds: Int32): Int32; cdecl;
  external OrbNetLibrary;
function OrbNetRecvBuffer(handle: OrbNetHandle; buffer: PAnsiChar; size: UInt32; timeout_seconds: Int32): Int32;
  cdecl; external OrbNetLibrary;
function OrbNetSend(handle: OrbNetHandle; data: PAnsiChar; length: UInt32; timeout_seconds: Int32): Int32; cdecl;
  external OrbNetLibrary;
function OrbNetSendBuffer(handle: OrbNetHandle; data: Pointer; length: UInt32; timeout_seconds: Int32): Int32;
  cdecl; external OrbNetLibrary;

function OrbNetSendRetCode(handle: OrbNetHandle; code: Int32): Int32; cdecl; external OrbNetLibrary;
function OrbNetRecvRetCode(handle: OrbNetHandle): Int32; cdecl; external OrbNetLibrary;

function OrbNetServerDgStart(address: OrbNetAddr): OrbNetHandle; cdecl; external OrbNetLibrary;
function OrbNetDgRecv(handle: OrbNetHandle; buffer: PAnsiChar; size: Int32; from: POrbNetAddr;
  timeout_seconds: Int32): Int32; cdecl; external OrbNetLibrary;
function OrbNetDgSend(address: OrbNetAddr; data: Pointer; length: Int32): Int32; cdecl; external OrbNetLibrary;
procedure OrbNetServerDgStop(handle: OrbNetHandle); cdecl; external OrbNetLibrary;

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

end.
