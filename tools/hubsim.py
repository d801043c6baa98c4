#!/usr/bin/python3
"""VelkarHub simulator: a Modbus slave that behaves like a small VelkarHub plant.

Used by the tests and by the run command as a stand-in for the gateway. It serves
unit 16 (the hub) and units 17 to 20 (links 1 to 4) over Modbus TCP and/or Modbus
RTU from one asyncio loop, on top of pymodbus 3.0.

Command line:
  /usr/bin/python3 tools/hubsim.py [--host 127.0.0.1] [--tcp-port N]
        [--rtu DEVICE [--baud 9600]] [--info-v2 N] [--info-v4 N]
        [--freeze-watchdog] [--time-needed] [--exit-on-eof]
        [--silent UNIT[,UNIT...]] [--reply-delay MS] [--corrupt-every N]
        [--wrong-unit-every N] [--busy-reads UNIT:REG:N ...] [--group-busy]
        [--reuse-port] [--ident TEXT] [--close-connections]
        [--in-order] [--reply-jitter LO:HI] [--seed N] [--stray-idle MS]
        [--stray-after N] [--twice N]

  --tcp-port 0 picks a free port. Without --tcp-port and without --rtu the
  simulator serves TCP on 1502. Once every server listens it prints one line
  "READY tcp=<port or -> rtu=<device or ->".
  --silent: units that start silent (see "silence"). --reply-delay: every unit
  starts with this reply delay (see "delay"). --corrupt-every: every Nth reply
  is malformed from the start (see "corrupt"). --wrong-unit-every: every Nth
  reply comes from another unit from the start (see "wrongunit").
  --busy-reads UNIT:REG:N: the first N read requests (function 3) of UNIT that
  start at register REG are answered with exception 6 (slave device busy), as a
  hub that is busy when asked; they are counted ("reads") like any other. The
  option may be given once for each block. --group-busy: every group-data request
  stays busy (see 4x1303 below): the status never turns to 2, however often it is
  read, as a hub that never finishes gathering. --reuse-port: the TCP socket is
  opened with SO_REUSEPORT, so that a test can keep the port bound (not
  listening) between two runs of the simulator and no one else takes it.
  --ident TEXT: the identification text 4x9000..4x9014 (at most 15 characters,
  padded with spaces; default "VelkarHub Sim"), as another hub would hold.
  --close-connections: every TCP connection is closed as soon as it has been
  accepted, before any request on it is read, as a hub whose client ranges
  refuse the master may do; each is still counted ("connections").

  Modbus RTU as real hubs and lines behave (over TCP none of these options and
  commands changes anything). Each option sets from the start what its command
  sets at run time:
  --in-order: one request at a time, in order (see "inorder").
  --reply-jitter LO:HI: each reply's delay drawn from LO..HI ms (see "jitter");
  0:0 (the default) is none.
  --seed N: the seed of the random jitter and stray bytes (default 1): the same
  seed gives the same sequences.
  --stray-idle MS: stray bytes every MS ms (see "strayidle").
  --stray-after N: a stray byte after every Nth reply (see "strayafter").
  --twice N: every Nth reply written twice (see "twice").
  The serial device is opened at start (the simulator exits when it cannot
  be); should it go away later, it is opened again every second.

Commands on stdin, one per line, each answered by exactly one line on stdout
("OK ..." or "ERR <reason>"). REG is always the one-based register number
(606 is 4x606, zero-based protocol address 605).
  freeze | unfreeze          stop / restart the watchdog counter 4x606
  set UNIT REG V1 [V2 ...]   store values (signed or unsigned 16-bit); this is the
                             hub's own firmware changing them: no write-log entry
                             and no request side effects, except that a value set
                             in the clock 4x100..4x105 makes the clock run from it
  get UNIT REG [COUNT]       -> OK v1 v2 ...   (unsigned decimal)
  log                        -> OK UNIT:REG:V1,V2 ...  every write request received
                             (accepted or refused) since start or clearlog
  logtimes                   -> OK MS:UNIT:REG:V1,V2 ...  the same entries, each
                             led by the time it was received on the system's
                             monotonic clock (CLOCK_MONOTONIC), in milliseconds
                             with three decimals
  clearlog                   -> OK  (clears "rtulog" too)
  reads UNIT REG             -> OK <n>  read requests that started at REG
  connections                -> OK <n>  TCP connections accepted since start
  runtime COUNT LINE NAME    set the run-time message (NAME: rest of the line,
                             cut or padded with spaces to 16 characters)
  asktime keep|once|off      the hub asks for the date and time (bit 0 of 4x511):
                             keep = asks on after every clock write (a hub that
                             never keeps its time), once = until the next clock
                             write (as --time-needed), off = stops asking
  silence [UNIT ...]         -> OK <silent units>  make these units drop every
                             request from now on (a unit that has stopped
                             answering); without units only lists them
  unsilence [UNIT ...]       -> OK <silent units>  these units (all without
                             units) answer again
  delay MS [UNIT ...]        -> OK  send every reply of these units (all units
                             without any) MS milliseconds after the request came;
                             the reply holds the values as they were when it came.
                             0 answers at once. With "inorder on" (RTU) the delay
                             counts from when the request is taken up, and the
                             values are those of that moment
  corrupt [N]                -> OK <N> <malformed so far>  from now on every Nth
                             reply (counted over all units and connections) is
                             malformed: over TCP a read reply lacks its last
                             register (byte count and frame length agree with
                             that), any other reply echoes a wrong address; over
                             RTU the reply's CRC is wrong. 0 stops it; without N
                             only reports
  wrongunit [N]              -> OK <N> <sent so far>  from now on every Nth reply
                             (counted over all units and connections) comes from
                             another unit, as a gateway that mixes up its answers:
                             the request is carried out as usual, but the reply
                             carries the next unit's id (16 -> 17 -> ... -> 20 -> 16)
                             and, for a read, that unit's registers at the
                             addresses asked (its unit number where it has no such
                             register); otherwise it is a valid reply (the right
                             transaction id, function and byte count over TCP, a
                             correct CRC over RTU). 0 stops it; without N only
                             reports
  inorder [on|off]           -> OK on|off  over RTU, "on" takes up one request
                             at a time, as a real hub reads its serial buffer: it
                             works on a request for its reply delay, sends the
                             reply, and only then takes up the next one; requests
                             that come meanwhile wait their turn in order (none is
                             dropped), so a hub whose delay is longer than the
                             master's time-out falls further and further behind.
                             A request that gets no reply (a silent or unserved
                             unit) is taken up and dropped at once. A request
                             counts as received ("reads", "log", "logtimes",
                             4x601) when it is taken up. "off" (the default):
                             each reply on its own timer from the request's
                             arrival; those still waiting are taken up at once
  jitter [LO HI]             -> OK LO HI  over RTU, from now on each reply's delay
                             is drawn uniformly from LO..HI ms instead of the
                             units' reply delay (with "inorder on", counted from
                             the take-up); 0 0 stops it; without LO HI only reports
  strayidle [MS]             -> OK <MS> <stray bytes so far>  over RTU, every MS
                             ms 1 to 3 random bytes go towards the master, as
                             noise on the pair or an adapter would (the hub itself
                             is not affected); never inside a reply frame. 0 stops
                             it; without MS only reports
  strayafter [N]             -> OK <N> <sent so far>  over RTU, one random byte
                             follows every Nth reply: alternately in the same
                             write as the reply and 2 ms after it. 0 stops it;
                             without N only reports
  twice [N]                  -> OK <N> <sent so far>  over RTU, every Nth reply is
                             written twice, back to back. 0 stops it; without N
                             only reports
                             (strayafter, twice and corrupt count the replies
                             from the command that set their N on; "corrupt"
                             counts TCP replies too)
  linestats                  -> OK requests=<n> replies=<n> stray=<bytes>
                             strayafter=<n> twice=<n> corrupt=<n> maxqueue=<n>
                             what went over RTU since start: request frames
                             received (CRC right, any unit), replies sent, stray
                             bytes on the idle line, stray bytes after replies,
                             replies sent twice, replies with a wrong CRC, and the
                             most requests seen waiting their turn at once
  rtulog                     -> OK UNIT:FC:REG:COUNT:ARRIVED:TAKEN:REPLIED ...
                             the RTU request frames received since start or
                             clearlog (the latest 10000), in the order they came:
                             the one-based register and the register count (1 for
                             function 6, 0 where the function has none), and when
                             the request arrived, was taken up and was answered,
                             in ms on the clock "logtimes" uses; "-" for a time
                             that has not come (no reply, or not yet)
  quit                       exit
  With --exit-on-eof the end of stdin ends the simulator; otherwise it runs until
  SIGTERM/SIGINT, also with stdin closed or /dev/null.

Requests to other unit ids are dropped without an answer (the master times out).
A silent unit's requests are dropped the same way, but they are still counted
("reads", 4x601) and its write requests logged ("log") as received; they are
not carried out.
Addresses outside the register ranges below answer exception 2 (illegal data
address); so do coils, discrete inputs and input registers.
Over RTU a request frame is found by its function code (its length follows
from it) and its CRC: a byte that starts no valid frame is dropped and the
search goes on from the next one, and bytes that stay an incomplete frame for
0.1 s are dropped. Every reply frame is written whole, in one write.

Register map and initial data (one-based register numbers)
----------------------------------------------------------
Unit 16, the hub:
  4x100..4x105  clock: day, month, year-2000, hour, minute, second. Runs from the
                local time at start-up and from whatever is written there. Writing
                the six words 82,69,66,79,79,84 ("REBOOT") to 4x100 is a reboot
                request: it clears bit 3 of 4x511 and leaves the clock running.
                A written value that is no valid date or time stops the clock at
                the written values until a valid one is written.
  4x106..4x109  link control modes 2, 2, 10, 0
  4x110 502 (Modbus TCP port)     4x111 1000 (controlling-device time-out, ms)
  4x112 0 (time-out action)       4x113 1 (use fixed address)
  4x114..4x117  192.168.1.50      4x118..4x121 192.168.1.1 (router)
  4x122..4x125  255.255.255.0     4x126 0x0007 (client ranges 1 to 3 in use)
  4x127..4x206  client ranges, five words each (first address, last part of the
                last address): 1 = 192.168.1.10 to .99, 2 = 192.168.1.200 to .210,
                3 = 10.20.0.1 to .30, ranges 4..16 all 0
  4x207 0 (LED test)              4x208 0x0005 (ranges 1 and 3 are controlling
                                  devices)
  4x500..4x503  firmware version 4, 60, 2, 6 (4x501 from --info-v2, 4x503 from
                --info-v4)
  4x504, 4x505  checksum low word 0xBEEF, high word 0x1234
  4x506, 4x507  0
  4x508..4x510  MAC 00:1A:2B:3C:4D:5E, low byte first: 0x1A00, 0x3C2B, 0x5E4D
  4x511         status: bit 0 "date and time needed" (set with --time-needed,
                cleared by a write to the clock), bit 3 "reboot required" (clear)
  4x512         0x000F: links 1..4 have data
  4x513..4x524  address in use 127.0.0.1, router 127.0.0.254, mask 255.0.0.0
  4x525..4x530  lamps (low byte colour 1 green/2 yellow/3 red/4 cycle, high byte
                blink mode 0 steady, 2 double flash, 11 slow blink, 2..5 network
                flashes): power 0x0001, network 0x0301, link1 0x0B01,
                link2 0x0201, link3 0x0002, link4 0x0003
  4x600 transmissions and 4x601 receptions: count the requests served
  4x602 Tx errors 0   4x603 Rx errors 2   4x604 time-outs 1   4x605 power-ons 17
  4x606 watchdog: +1 every 200 ms (wraps at 65535) unless frozen
  4x607 run-time messages 0       4x608..4x617 0
  4x618 blocked connections 0     4x619..4x623 last blocked client 0.0.0.0:0
  4x624 active connections 1      4x625 receiving while transmitting 0
  4x626 total connections 42      4x627 Modbus TCP Tx 1500   4x628 ReTx 3
  4x629 acks 1490   4x630 Modbus TCP Rx 1510   4x631 TCP time-outs 0
  4x632 closures 40 4x633 aborts 1 4x634 address allocations 1
  4x635 flash writes 12           4x636 flash read CRC errors 0
  4x7000..4x7009 run-time message: count, line, 16-character file name (low
                byte first in each word); all 0 at start
  4x9000..4x9014 identification text "VelkarHub Sim" (or --ident), space
                padded, one character per register

Units 17..20, links n = unit - 16 = 1..4:
  4x1000..4x1008 port n, link n, baud code 96, first address 0, last address 9,
                conflict action 0, no-reply limit 10, fast broadcast 0, input data
                content 2
  4x1100..4x1111 link status 0, 0, transmissions (32 bits: 4x1102 low,
                4x1103 high; +5 every 200 ms), CRC errors, last CRC error address,
                time-outs, last time-out address, responding starters 9, last,
                average and longest scan time (ms) - see LINK_STATISTICS
  4x1303..4x1319 group data of one starter. Writing 4x1303/4x1304 (starter
                address, item) sets the status 4x1305 to 1 (busy) and clears the
                reply words; the next two reads of the status still see 1, the
                third and later see 2 (ready) with 4x1308..4x1318 =
                address*100 + item*10 + word index (0..10) and length 4x1319 = 11.
                An item above 10 or an address above 99 gives status 3 (stopped).
                With --group-busy every read of a request sees 1, for ever.
  4x2000..4x2099 command words, 0
  4x3800..4x3899 status words, 4x3900..4x3999 load words, 4x4000..4x4099 fault
                words (low byte code, high byte severity 0 warn/1 alarm/2 trip/
                3 latched trip), 4x6000..4x6099 starter types: the ten starters of
                STARTERS repeat over addresses 0..99, the list rotated by n - 1
                places per link (address i of link n is STARTERS[(i + n - 1) % 10]);
                a running starter's load grows by 1 with each ten addresses (i // 10)
  4x5000..4x5218 configuration windows: address a's window is 4x5000+a ..
                4x5119+a (windows overlap); register 4x(5000 + k) holds
                n*1000 + k, so word j of address a's window is n*1000 + a + j
"""

import argparse
import asyncio
import collections
import datetime
import logging
import os
import random
import signal
import struct
import sys
import threading
import time

import serial
from pymodbus.datastore import ModbusServerContext, ModbusSlaveContext
from pymodbus.datastore.store import ModbusSparseDataBlock
from pymodbus.factory import ServerDecoder
from pymodbus.framer.rtu_framer import ModbusRtuFramer
from pymodbus.framer.socket_framer import ModbusSocketFramer
from pymodbus.pdu import ModbusExceptions
from pymodbus.server.async_io import ModbusConnectedRequestHandler, ModbusTcpServer
from pymodbus.utilities import computeCRC

HUB_UNIT = 16
LINK_UNITS = (17, 18, 19, 20)
ALL_UNITS = (HUB_UNIT,) + LINK_UNITS

WATCHDOG_PERIOD_S = 0.2
LINK_TX_PER_TICK = 5

FC_READ_HOLDING = 3
FC_WRITE_SINGLE = 6
FC_WRITE_MULTIPLE = 16
FC_MASK_WRITE = 22
FC_READ_WRITE_MULTIPLE = 23

EXCEPTION_SLAVE_BUSY = 6

IDENT_LENGTH = 15       # 4x9000..4x9014, one character per register

REBOOT_WORDS = [82, 69, 66, 79, 79, 84]  # "REBOOT", one character per register

# Zero-based register addresses (register 4xN is address N - 1).
A_CLOCK = 99            # 4x100..4x105
A_FIRMWARE = 499        # 4x500
A_STATUS1 = 510         # 4x511
A_STATS = 599           # 4x600
A_TX_COUNT = 599        # 4x600
A_RX_COUNT = 600        # 4x601
A_WATCHDOG = 605        # 4x606
A_RUNTIME = 6999        # 4x7000
A_IDENT = 8999          # 4x9000
A_LINK_TX_LOW = 1101    # 4x1102
A_GROUP = 1302          # 4x1303: starter address
A_GROUP_ITEM = 1303     # 4x1304: item
A_GROUP_STATUS = 1304   # 4x1305: status
A_GROUP_DATA = 1307     # 4x1308..4x1318
A_GROUP_LENGTH = 1318   # 4x1319
A_GROUP_END = 1318

STATUS1_TIME_NEEDED = 0x0001
STATUS1_REBOOT_REQUIRED = 0x0008

GROUP_BUSY, GROUP_READY, GROUP_STOPPED = 1, 2, 3
GROUP_BUSY_READS = 2    # reads that still see "busy" after a request
GROUP_DATA_WORDS = 11
GROUP_MAX_ITEM = 10

# The ten starters found at addresses 0..9 of each link:
# (type, status word, load word, fault word).
# Newer starters (types 41, 42, 43, 50) use a flag per status bit: 0 not
# communicating, 1 trip, 2 alarm, 3 warn, 4 fault active, 7 open required,
# 8/9 contactor A/B closed, 10 stopped, 15 available. Older ones (below 30, and
# 30/31 for the fault code) keep the fault code in bits 0..5 and flags in
# 8/9 contactor A/B, 12 input 1, 14 local control, 15 available.
STARTERS = [
    (41, 0x8100, 78, 0x0000),   # Quorvane 4.2: running on contactor A
    (42, 0x8400, 0, 0x0000),    # Quorvane 4.2E: available, stopped
    (30, 0x8200, 65, 0x0000),   # Quorvane 3: running on contactor B
    (20, 0x9100, 92, 0x0000),   # Quorvane 2: contactor A closed, input 1 closed
    (50, 0x8492, 0, 0x020C),    # Quorvane 5: tripped (trip, fault 12), open required
    (10, 0x8005, 0, 0x0000),    # Quorvane 1: stopped with fault code 5
    (23, 0xC100, 45, 0x0000),   # QV3 emulated: local control, contactor A closed
    (31, 0x8103, 103, 0x0000),  # Quorvane 3 Enhanced: running, fault code 3
    (43, 0x8114, 88, 0x0105),   # Quorvane 4.3: running with an alarm (fault 5)
    (0, 0x0000, 0, 0x0000),     # nothing answers here
]

# Link statistics 4x1100..4x1111 for links 1..4; the transmission count
# (4x1102 low, 4x1103 high) is given as one 32-bit start value.
LINK_STATISTICS = {
    # status, transmissions, CRC errors, last CRC address, time-outs,
    # last time-out address, responding, last/average/longest scan (ms)
    17: (0, 71234, 3, 4, 2, 9, 9, 38, 40, 55),
    18: (0, 140500, 0, 0, 5, 8, 9, 41, 42, 60),
    19: (0, 65530, 1, 2, 0, 0, 9, 35, 37, 49),
    20: (0, 12, 0, 0, 12, 9, 9, 44, 45, 71),
}


def _words_of_ip(text):
    return [int(part) for part in text.split(".")]


def initial_hub_registers(info_v2, info_v4, time_needed, ident):
    """Return {zero-based address: value} for unit 16 (the clock is filled later)."""
    regs = {}

    def put(register, values):
        for i, value in enumerate(values):
            regs[register - 1 + i] = value & 0xFFFF

    settings = [0] * 109  # 4x100..4x208
    settings[6:10] = [2, 2, 10, 0]
    settings[10] = 502
    settings[11] = 1000
    settings[12] = 0
    settings[13] = 1
    settings[14:18] = _words_of_ip("192.168.1.50")
    settings[18:22] = _words_of_ip("192.168.1.1")
    settings[22:26] = _words_of_ip("255.255.255.0")
    settings[26] = 0x0007
    settings[27:42] = [192, 168, 1, 10, 99, 192, 168, 1, 200, 210, 10, 20, 0, 1, 30]
    settings[107] = 0
    settings[108] = 0x0005
    put(100, settings)

    general = [0] * 31  # 4x500..4x530
    general[0:4] = [4, info_v2, 2, info_v4]
    general[4:6] = [0xBEEF, 0x1234]
    mac = [0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E]
    general[8:11] = [mac[0] | mac[1] << 8, mac[2] | mac[3] << 8, mac[4] | mac[5] << 8]
    general[11] = STATUS1_TIME_NEEDED if time_needed else 0
    general[12] = 0x000F
    general[13:17] = _words_of_ip("127.0.0.1")
    general[17:21] = _words_of_ip("127.0.0.254")
    general[21:25] = _words_of_ip("255.0.0.0")
    general[25:31] = [0x0001, 0x0301, 0x0B01, 0x0201, 0x0002, 0x0003]
    put(500, general)

    stats = [0] * 37  # 4x600..4x636
    stats[0:8] = [0, 0, 0, 2, 1, 17, 0, 0]
    stats[18:24] = [0, 0, 0, 0, 0, 0]
    stats[24:37] = [1, 0, 42, 1500, 3, 1490, 1510, 0, 40, 1, 1, 12, 0]
    put(600, stats)

    put(7000, [0] * 10)
    put(9000, [ord(c) for c in ident.ljust(IDENT_LENGTH)])
    return regs


def initial_link_registers(unit):
    """Return {zero-based address: value} for one link unit (17..20)."""
    link = unit - 16
    regs = {}

    def put(register, values):
        for i, value in enumerate(values):
            regs[register - 1 + i] = value & 0xFFFF

    put(1000, [link, link, 96, 0, 9, 0, 10, 0, 2])
    (status, tx, crc, crc_addr, timeouts, timeout_addr, responding,
     last_scan, avg_scan, max_scan) = LINK_STATISTICS[unit]
    put(1100, [status, 0, tx & 0xFFFF, tx >> 16, crc, crc_addr, timeouts,
               timeout_addr, responding, last_scan, avg_scan, max_scan])
    put(1303, [0] * 17)
    put(2000, [0] * 100)
    types, status_words, loads, faults = ([0] * 100 for _ in range(4))
    for address in range(100):
        starter_type, status_word, load, fault = STARTERS[(address + link - 1) % len(STARTERS)]
        types[address], status_words[address], faults[address] = starter_type, status_word, fault
        loads[address] = load + address // len(STARTERS) if load else 0
    put(3800, status_words)
    put(3900, loads)
    put(4000, faults)
    put(5000, [link * 1000 + k for k in range(219)])
    put(6000, types)
    return regs


class RegisterBlock(ModbusSparseDataBlock):
    """The holding registers of one unit: only the hub's real ranges exist.

    The stock sparse block rebuilds a set of every key on each validate() and
    lets writes add new addresses; this one checks against a fixed set and
    never grows."""

    def __init__(self, values):
        super().__init__(values, mutable=False)
        self._valid = frozenset(self.values)

    def validate(self, address, count=1):
        if count < 1:
            return False
        valid = self._valid
        return all(a in valid for a in range(address, address + count))

    def get_raw(self, address, count):
        return [self.values[a] for a in range(address, address + count)]

    def set_raw(self, address, values):
        for i, value in enumerate(values):
            self.values[address + i] = value & 0xFFFF


class UnitContext(ModbusSlaveContext):
    """One unit's register set, with the hub's behaviour hooked into reads and
    writes of holding registers. The function code tells a real read (3, 23)
    from the read-back that pymodbus does after a single-register write."""

    def __init__(self, hub, unit, block):
        empty = ModbusSparseDataBlock({})
        super().__init__(di=empty, co=empty, ir=empty, hr=block, zero_mode=True)
        self.hub = hub
        self.unit = unit
        self.block = block

    def getValues(self, fc_as_hex, address, count=1):
        if fc_as_hex in (FC_READ_HOLDING, FC_READ_WRITE_MULTIPLE):
            self.hub.before_read(self.unit, address, count)
        return super().getValues(fc_as_hex, address, count)

    def setValues(self, fc_as_hex, address, values):
        values = [v & 0xFFFF for v in values]
        holding = self.decode(fc_as_hex) == "h"
        if holding:
            self.hub.before_write(self.unit, address, len(values))
        super().setValues(fc_as_hex, address, values)
        if holding:
            self.hub.after_write(self.unit, address, values)


class HubClock:
    """The hub's real-time clock: runs from a base date-time set at start-up
    or by a write, or stands still at written values that are no valid date."""

    def __init__(self):
        self.base = datetime.datetime.now().replace(microsecond=0)
        self.base_mono = time.monotonic()
        self.held = None  # the six words while the clock stands still

    def words(self):
        if self.held is not None:
            return list(self.held)
        now = self.base + datetime.timedelta(seconds=int(time.monotonic() - self.base_mono))
        return [now.day, now.month, (now.year - 2000) & 0xFFFF, now.hour, now.minute, now.second]

    def set_words(self, words):
        day, month, year, hour, minute, second = words
        try:
            base = datetime.datetime(2000 + year, month, day, hour, minute, second)
        except (ValueError, OverflowError):
            self.held = list(words)
            return
        self.base = base
        self.base_mono = time.monotonic()
        self.held = None


class Hub:
    """State and behaviour of the simulated hub."""

    def __init__(self, args):
        self.blocks = {HUB_UNIT: RegisterBlock(
            initial_hub_registers(args.info_v2, args.info_v4, args.time_needed, args.ident))}
        for unit in LINK_UNITS:
            self.blocks[unit] = RegisterBlock(initial_link_registers(unit))
        self.clock = HubClock()
        self.refresh_clock()
        self.watchdog_frozen = args.freeze_watchdog
        self.time_asked_always = False
        self.write_log = []
        self.write_times = []  # when each write_log entry was received (CLOCK_MONOTONIC, s)
        self.read_counts = {}
        self.group_busy_reads = {unit: None for unit in LINK_UNITS}
        self.group_always_busy = args.group_busy
        self.silent = set(args.silent)
        self.reply_delay_ms = {unit: args.reply_delay for unit in ALL_UNITS}
        self.corrupt = EveryNth(args.corrupt_every)
        self.wrong_unit = EveryNth(args.wrong_unit_every)
        # (unit, one-based register) -> reads starting there still to be refused as busy
        self.busy_reads = dict(args.busy_reads)
        self.close_connections = args.close_connections
        self.connections = 0  # TCP connections accepted
        self.context = ModbusServerContext(
            slaves={unit: UnitContext(self, unit, self.blocks[unit]) for unit in ALL_UNITS},
            single=False)
        self.line = RtuLine(self, args)  # Modbus RTU, and the commands for its faults

    # -- register access for the hub's own behaviour and the stdin commands --
    def raw(self, unit, address, count=1):
        return self.blocks[unit].get_raw(address, count)

    def store(self, unit, address, values):
        self.blocks[unit].set_raw(address, values)

    def refresh_clock(self):
        self.store(HUB_UNIT, A_CLOCK, self.clock.words())

    # -- wire-level bookkeeping, called for every request of a served unit --
    def note_request(self, request):
        unit = request.unit_id
        self._bump(HUB_UNIT, A_RX_COUNT)
        fc = request.function_code
        if fc == FC_READ_HOLDING:
            key = (unit, request.address + 1)
            self.read_counts[key] = self.read_counts.get(key, 0) + 1
        if fc == FC_WRITE_SINGLE:
            self._log_write(unit, request.address, [request.value])
        elif fc == FC_WRITE_MULTIPLE:
            self._log_write(unit, request.address, request.values)

    def note_reply(self):
        self._bump(HUB_UNIT, A_TX_COUNT)

    def refuses_as_busy(self, request):
        """Whether this request is one of the reads to be answered "busy"."""
        if request.function_code != FC_READ_HOLDING:
            return False
        key = (request.unit_id, request.address + 1)
        remaining = self.busy_reads.get(key, 0)
        if remaining <= 0:
            return False
        self.busy_reads[key] = remaining - 1
        return True

    def respond(self, request):
        """Carry out a request of a served unit as the hub does and return its
        response, or None when the unit is silent (the request is dropped, but
        counted and, if a write, logged). A read that --busy-reads refuses is
        answered with exception 6 instead of being carried out."""
        self.note_request(request)
        if request.unit_id in self.silent:
            return None
        if self.refuses_as_busy(request):
            response = request.doException(EXCEPTION_SLAVE_BUSY)
        else:
            try:
                response = request.execute(self.context[request.unit_id])
            except Exception:  # pylint: disable=broad-except
                logging.getLogger("hubsim").exception("request %s failed", request)
                response = request.doException(ModbusExceptions.SlaveFailure)
        response.transaction_id = request.transaction_id
        response.unit_id = request.unit_id
        self.note_reply()
        return response

    def outgoing(self, response, request, framer, rtu):
        """The reply's frame as it goes out, and whether it was malformed: while
        "wrongunit" is on every Nth reply comes from another unit, while
        "corrupt" is on every Nth one is malformed (both counted over all
        units and transports)."""
        if self.wrong_unit.due():
            response = self.from_another_unit(response, request)
        packet = framer.buildPacket(response)
        if not self.corrupt.due():
            return packet, False
        return malformed_frame(packet, rtu), True

    def from_another_unit(self, message, request):
        """The reply as another unit's."""
        other = ALL_UNITS[(ALL_UNITS.index(message.unit_id) + 1) % len(ALL_UNITS)]
        message.unit_id = other
        if request.function_code == FC_READ_HOLDING and hasattr(message, "registers"):
            block = self.blocks[other]
            message.registers = [block.values.get(request.address + i, other)
                                 for i in range(len(message.registers))]
        return message

    def _log_write(self, unit, address, values):
        text = ",".join(str(int(v) & 0xFFFF) for v in values)
        self.write_log.append(f"{unit}:{address + 1}:{text}")
        self.write_times.append(time.clock_gettime(time.CLOCK_MONOTONIC))

    def _bump(self, unit, address, step=1):
        value = self.raw(unit, address)[0]
        self.store(unit, address, [(value + step) & 0xFFFF])

    # -- behaviour hooked into the Modbus data path --
    def before_read(self, unit, address, count):
        end = address + count
        if unit == HUB_UNIT:
            if address < A_CLOCK + 6 and end > A_CLOCK:
                self.refresh_clock()
        elif address <= A_GROUP_STATUS < end:
            self._poll_group(unit)

    def before_write(self, unit, address, count):
        # A write of part of the clock changes only those words of the
        # current time.
        if unit == HUB_UNIT and address < A_CLOCK + 6 and address + count > A_CLOCK:
            self.refresh_clock()

    def after_write(self, unit, address, values):
        end = address + len(values)
        if unit == HUB_UNIT:
            if address < A_CLOCK + 6 and end > A_CLOCK:
                self._clock_written(address, values)
        elif address <= A_GROUP_ITEM < end:
            self._start_group_request(unit)

    def _clock_written(self, address, values):
        if address == A_CLOCK and list(values[:6]) == REBOOT_WORDS:
            status = self.raw(HUB_UNIT, A_STATUS1)[0]
            self.store(HUB_UNIT, A_STATUS1, [status & ~STATUS1_REBOOT_REQUIRED])
            self.refresh_clock()
            print("hubsim: reboot requested", file=sys.stderr, flush=True)
            return
        self.clock.set_words(self.raw(HUB_UNIT, A_CLOCK, 6))
        self.refresh_clock()
        if not self.time_asked_always:
            status = self.raw(HUB_UNIT, A_STATUS1)[0]
            self.store(HUB_UNIT, A_STATUS1, [status & ~STATUS1_TIME_NEEDED])

    def _start_group_request(self, unit):
        starter, item = self.raw(unit, A_GROUP, 2)
        self.store(unit, A_GROUP_STATUS, [0] * (A_GROUP_END - A_GROUP_STATUS + 1))
        if item > GROUP_MAX_ITEM or starter > 99:
            self.store(unit, A_GROUP_STATUS, [GROUP_STOPPED])
            self.group_busy_reads[unit] = None
        else:
            self.store(unit, A_GROUP_STATUS, [GROUP_BUSY])
            self.group_busy_reads[unit] = 0

    def _poll_group(self, unit):
        reads = self.group_busy_reads[unit]
        if reads is None or self.group_always_busy:
            return
        if reads < GROUP_BUSY_READS:
            self.group_busy_reads[unit] = reads + 1
            return
        self.group_busy_reads[unit] = None
        starter, item = self.raw(unit, A_GROUP, 2)
        self.store(unit, A_GROUP_DATA,
                   [starter * 100 + item * 10 + w for w in range(GROUP_DATA_WORDS)])
        self.store(unit, A_GROUP_LENGTH, [GROUP_DATA_WORDS])
        self.store(unit, A_GROUP_STATUS, [GROUP_READY])

    # -- time-driven behaviour --
    def tick(self):
        if not self.watchdog_frozen:
            self._bump(HUB_UNIT, A_WATCHDOG)
        for unit in LINK_UNITS:
            low, high = self.raw(unit, A_LINK_TX_LOW, 2)
            count = ((high << 16 | low) + LINK_TX_PER_TICK) & 0xFFFFFFFF
            self.store(unit, A_LINK_TX_LOW, [count & 0xFFFF, count >> 16])

    # -- stdin commands --
    def command(self, line):
        words = line.split()
        if not words:
            return "ERR empty command"
        name, rest = words[0].lower(), words[1:]
        handler = getattr(self, "cmd_" + name, None) or getattr(self.line, "cmd_" + name, None)
        if handler is None:
            return f"ERR unknown command {words[0]}"
        try:
            return handler(rest, line)
        except Exception as exc:  # pylint: disable=broad-except
            # Every command gets its one answer line, whatever went wrong.
            reason = str(exc).replace("\n", " ") or type(exc).__name__
            return f"ERR {reason}"

    def _unit_and_address(self, words):
        unit, register = int(words[0]), int(words[1])
        if unit not in self.blocks:
            raise ValueError(f"unit {unit} is not served")
        if register < 1:
            raise ValueError(f"register {register} out of range")
        return unit, register - 1

    def _check_range(self, unit, address, count):
        if not self.blocks[unit].validate(address, count):
            raise ValueError(f"registers {address + 1}..{address + count} of unit {unit} do not exist")

    def cmd_quit(self, _words, _line):
        return "OK"

    def cmd_freeze(self, _words, _line):
        self.watchdog_frozen = True
        return "OK"

    def cmd_unfreeze(self, _words, _line):
        self.watchdog_frozen = False
        return "OK"

    def cmd_set(self, words, _line):
        if len(words) < 3:
            raise ValueError("usage: set UNIT REG V1 [V2 ...]")
        unit, address = self._unit_and_address(words)
        values = [int(w) for w in words[2:]]
        for value in values:
            if not -32768 <= value <= 65535:
                raise ValueError(f"value {value} does not fit 16 bits")
        self._check_range(unit, address, len(values))
        self.before_write(unit, address, len(values))
        self.store(unit, address, values)
        if unit == HUB_UNIT and address < A_CLOCK + 6 and address + len(values) > A_CLOCK:
            self.clock.set_words(self.raw(HUB_UNIT, A_CLOCK, 6))
            self.refresh_clock()
        return "OK"

    def cmd_asktime(self, words, _line):
        if len(words) != 1 or words[0] not in ("keep", "once", "off"):
            raise ValueError("usage: asktime keep|once|off")
        status = self.raw(HUB_UNIT, A_STATUS1)[0]
        asking = words[0] != "off"
        self.time_asked_always = words[0] == "keep"
        status = status | STATUS1_TIME_NEEDED if asking else status & ~STATUS1_TIME_NEEDED
        self.store(HUB_UNIT, A_STATUS1, [status])
        return "OK"

    def cmd_get(self, words, _line):
        if len(words) not in (2, 3):
            raise ValueError("usage: get UNIT REG [COUNT]")
        unit, address = self._unit_and_address(words)
        count = int(words[2]) if len(words) == 3 else 1
        if count < 1:
            raise ValueError("COUNT must be 1 or more")
        self._check_range(unit, address, count)
        if unit == HUB_UNIT and address < A_CLOCK + 6 and address + count > A_CLOCK:
            self.refresh_clock()
        return "OK " + " ".join(str(v) for v in self.raw(unit, address, count))

    def cmd_log(self, _words, _line):
        return " ".join(["OK"] + self.write_log)

    def cmd_logtimes(self, _words, _line):
        return " ".join(["OK"] + [f"{at * 1000:.3f}:{entry}"
                                  for at, entry in zip(self.write_times, self.write_log)])

    def cmd_clearlog(self, _words, _line):
        self.write_log.clear()
        self.write_times.clear()
        self.line.log.clear()
        return "OK"

    def cmd_reads(self, words, _line):
        if len(words) != 2:
            raise ValueError("usage: reads UNIT REG")
        unit, address = self._unit_and_address(words)
        return f"OK {self.read_counts.get((unit, address + 1), 0)}"

    def _units(self, words):
        units = [int(w) for w in words]
        for unit in units:
            if unit not in self.blocks:
                raise ValueError(f"unit {unit} is not served")
        return units

    def _silent_list(self):
        return " ".join(["OK"] + [str(u) for u in sorted(self.silent)])

    def cmd_connections(self, _words, _line):
        return f"OK {self.connections}"

    def cmd_silence(self, words, _line):
        self.silent.update(self._units(words))
        return self._silent_list()

    def cmd_unsilence(self, words, _line):
        units = self._units(words)
        if units:
            self.silent.difference_update(units)
        else:
            self.silent.clear()
        return self._silent_list()

    def cmd_delay(self, words, _line):
        if not words:
            raise ValueError("usage: delay MS [UNIT ...]")
        delay = int(words[0])
        if delay < 0:
            raise ValueError("MS must be 0 or more")
        for unit in self._units(words[1:]) or ALL_UNITS:
            self.reply_delay_ms[unit] = delay
        return "OK"

    def cmd_corrupt(self, words, _line):
        return self.corrupt.command(words, "corrupt")

    def cmd_wrongunit(self, words, _line):
        return self.wrong_unit.command(words, "wrongunit")

    def cmd_runtime(self, words, line):
        if len(words) < 3:
            raise ValueError("usage: runtime COUNT LINE NAME")
        count, line_number = int(words[0]), int(words[1])
        # The name is the rest of the line after COUNT and LINE.
        name = line.strip().split(None, 3)[3]
        name = name[:16].ljust(16)
        if any(ord(c) > 255 for c in name):
            raise ValueError("the file name must be 8-bit characters")
        codes = [ord(c) for c in name]
        words_of_name = [codes[i] | codes[i + 1] << 8 for i in range(0, 16, 2)]
        for value in (count, line_number):
            if not -32768 <= value <= 65535:
                raise ValueError(f"value {value} does not fit 16 bits")
        self.store(HUB_UNIT, A_RUNTIME, [count, line_number] + words_of_name)
        return "OK"


def malformed_frame(packet, rtu):
    """A reply frame made malformed the way a faulty line or gateway would.

    RTU: the CRC is wrong. TCP: a read reply lacks its last register, with a byte
    count and an MBAP length that agree with what is left; a write reply echoes a
    wrong address; an exception reply carries code 0."""
    data = bytearray(packet)
    if rtu:
        data[-1] ^= 0xFF
        return bytes(data)
    header, pdu = data[:7], data[7:]
    if pdu[0] == FC_READ_HOLDING and len(pdu) >= 4:
        del pdu[-2:]
        pdu[1] -= 2
    elif pdu[0] & 0x80:
        pdu[1:] = b"\x00"
    elif len(pdu) >= 3:
        pdu[2] ^= 0x01
    struct.pack_into(">H", header, 4, len(pdu) + 1)
    return bytes(header + pdu)


class HubSocketFramer(ModbusSocketFramer):
    """Modbus TCP framing that copes with what a real master sends.

    The stock 3.0 framer throws away the whole receive buffer when a frame is
    for a unit it does not serve (losing requests for served units queued
    behind it), drops a frame that arrived in two TCP segments, and closes the
    connection when fewer than eight bytes are buffered. This one waits for
    complete frames and skips exactly the frames of unknown units."""

    MAX_LENGTH = 254  # unit id + the largest PDU

    def processIncomingPacket(self, data, callback, unit, **kwargs):
        if not isinstance(unit, (list, tuple)):
            unit = [unit]
        single = kwargs.get("single", False)
        self.addToFrame(data)
        while len(self._buffer) >= self._hsize:
            tid, pid, length, uid = self._unpack_header()
            if length < 2 or length > self.MAX_LENGTH:
                # No way to find the next frame boundary: start afresh.
                self.resetFrame()
                break
            if len(self._buffer) < self._hsize + length - 1:
                break
            self._header = {"tid": tid, "pid": pid, "len": length, "uid": uid}
            if self._validate_unit_id(unit, single):
                self._process(callback)
            else:
                self.advanceFrame()

    def _unpack_header(self):
        return struct.unpack(">HHHB", self._buffer[0:self._hsize])


class HubTcpHandler(ModbusConnectedRequestHandler):
    """One Modbus TCP connection: every request goes through Hub.respond() and
    its reply through Hub.outgoing(); the reply of a unit with a reply delay is
    built at once and sent later."""

    hub = None

    def connection_made(self, transport):
        super().connection_made(transport)
        self.hub.connections += 1
        if self.hub.close_connections:
            transport.close()

    def execute(self, request, *addr):
        hub = self.hub
        response = hub.respond(request)
        if response is None or not response.should_respond:
            return
        packet, _ = hub.outgoing(response, request, self.framer, rtu=False)
        delay = hub.reply_delay_ms.get(request.unit_id, 0) / 1000.0
        if delay <= 0:
            self.send(packet, *addr, skip_encoding=True)
            return

        def send_later():
            try:
                self.send(packet, *addr, skip_encoding=True)
            except Exception:  # pylint: disable=broad-except
                pass  # the master went away meanwhile

        asyncio.get_running_loop().call_later(delay, send_later)


# Request frames by function code: a fixed length, or the index of the byte
# count that the frame's length follows from (that index + 1 + count + CRC).
RTU_FIXED_LENGTH = {1: 8, 2: 8, 3: 8, 4: 8, 5: 8, 6: 8, 7: 4, 8: 8, 11: 4, 12: 4, 17: 4, 22: 10}
RTU_BYTE_COUNT_AT = {15: 6, 16: 6, 23: 10}


def rtu_request_length(buffer):
    """The length of the request frame at the head of buffer: 0 while more
    bytes are needed to tell, None when no request frame starts there."""
    if len(buffer) < 2:
        return 0
    fc = buffer[1]
    if fc in RTU_FIXED_LENGTH:
        return RTU_FIXED_LENGTH[fc]
    at = RTU_BYTE_COUNT_AT.get(fc)
    if at is None:
        return None
    return at + 1 + buffer[at] + 2 if len(buffer) > at else 0


def crc_is_right(frame):
    return computeCRC(frame[:-2]) == struct.unpack(">H", frame[-2:])[0]


def monotonic_ms():
    return time.clock_gettime(time.CLOCK_MONOTONIC) * 1000


class RtuRequest:
    """One request frame that came over RTU, for the "rtulog" command."""

    __slots__ = ("unit", "pdu", "arrived", "taken", "replied")

    def __init__(self, frame, arrived):
        self.unit, self.pdu = frame[0], frame[1:-2]
        self.arrived, self.taken, self.replied = arrived, None, None

    def text(self):
        fc = self.pdu[0]
        register, count = 0, 0
        if fc in RTU_FIXED_LENGTH and len(self.pdu) >= 5:
            register, count = struct.unpack(">HH", self.pdu[1:5])
            register += 1
            count = 1 if fc in (5, 6) else count
        elif fc in RTU_BYTE_COUNT_AT:
            register, count = struct.unpack(">HH", self.pdu[1:5])
            register += 1
        times = ":".join("-" if t is None else f"{t:.3f}" for t in (self.arrived, self.taken, self.replied))
        return f"{self.unit}:{fc}:{register}:{count}:{times}"


class RtuLine:
    """Modbus RTU on a serial device, served as a real hub's serial port is,
    with the faults of real lines at hand.

    Requests are framed by their function code and checked by their CRC as the
    bytes come; a byte that starts no valid frame is dropped and framing goes
    on from the next one, and bytes that stay an incomplete frame for STALE_S
    are dropped. A request for a served unit goes through Hub.respond() and
    its reply through Hub.outgoing(), as over TCP. Each reply is written whole
    in one write, so nothing the line adds (stray bytes) ever lands inside
    one. Should the device go away, it is opened again every REOPEN_S."""

    STALE_S = 0.1
    REOPEN_S = 1.0
    LOG_LIMIT = 10000       # "rtulog" keeps the latest requests only

    def __init__(self, hub, args):
        self.hub = hub
        self.device, self.baud = args.rtu, args.baud
        self.port = None
        self.loop = None
        self.framer = ModbusRtuFramer(ServerDecoder())
        self.decoder = ServerDecoder()
        self.received = bytearray()
        self.sending = bytearray()
        self.stale_timer = None
        self.stray_timer = None
        # The faults, changed by the commands below.
        self.in_order = args.in_order
        self.jitter = args.reply_jitter
        self.stray_idle_ms = args.stray_idle
        self.stray_after = EveryNth(args.stray_after)
        self.twice = EveryNth(args.twice)
        self.jitter_random = random.Random(f"{args.seed}:jitter")
        self.stray_random = random.Random(f"{args.seed}:stray")
        # One request at a time: those waiting their turn, and whether one is
        # being worked on (its reply not sent yet).
        self.waiting = collections.deque()
        self.busy = False
        # What the line got.
        self.requests = self.replies = self.max_queue = 0
        self.stray_bytes = self.corrupt_sent = 0
        self.log = collections.deque(maxlen=self.LOG_LIMIT)

    # -- the device --
    def start(self, loop):
        """Open the device (raises OSError when it cannot be opened) and start
        the idle noise; without a device only the noise timer is kept."""
        self.loop = loop
        if self.device is not None:
            self._open()
        self._schedule_stray_idle()

    def _open(self):
        self.port = serial.Serial(self.device, baudrate=self.baud, timeout=0)
        self.loop.add_reader(self.port.fileno(), self._readable)

    def close(self):
        if self.port is None:
            return
        self.loop.remove_reader(self.port.fileno())
        self.loop.remove_writer(self.port.fileno())
        try:
            self.port.close()
        except OSError:
            pass
        self.port = None
        self.received.clear()
        self.sending.clear()

    def _lost(self):
        if self.port is None:
            return
        self.close()
        self.loop.call_later(self.REOPEN_S, self._reopen)

    def _reopen(self):
        try:
            self._open()
        except (OSError, ValueError):
            self.loop.call_later(self.REOPEN_S, self._reopen)

    def _readable(self):
        try:
            chunk = os.read(self.port.fileno(), 4096)
        except BlockingIOError:
            return
        except OSError:
            chunk = b""
        if not chunk:
            self._lost()
            return
        self.received += chunk
        self._frame(monotonic_ms())
        if self.stale_timer is not None:
            self.stale_timer.cancel()
            self.stale_timer = None
        if self.received:
            self.stale_timer = self.loop.call_later(self.STALE_S, self._stale)

    def _frame(self, arrived):
        buffer = self.received
        while buffer:
            length = rtu_request_length(buffer)
            if length is None:
                del buffer[0]
                continue
            if length == 0 or len(buffer) < length:
                return
            frame = bytes(buffer[:length])
            if not crc_is_right(frame):
                del buffer[0]
                continue
            del buffer[:length]
            self._arrived(RtuRequest(frame, arrived))

    def _stale(self):
        self.stale_timer = None
        while self.received:
            del self.received[0]
            self._frame(monotonic_ms())

    def _write(self, data):
        """Queue bytes towards the master; False while the device is away."""
        if self.port is None:
            return False
        self.sending += data
        self._flush()
        return True

    def _flush(self):
        fd = self.port.fileno()
        try:
            while self.sending:
                del self.sending[:os.write(fd, self.sending)]
        except BlockingIOError:
            pass
        except OSError:
            self._lost()
            return
        if self.sending:
            self.loop.add_writer(fd, self._flush)
        else:
            self.loop.remove_writer(fd)

    # -- requests and replies --
    def _arrived(self, request):
        self.requests += 1
        self.log.append(request)
        if self.in_order and self.busy:
            self.waiting.append(request)
            self.max_queue = max(self.max_queue, len(self.waiting))
        else:
            self._take_up(request)

    def _take_up(self, request):
        """Carry out a request now; its reply goes out after the reply delay.
        One that gets no reply costs no time."""
        request.taken = monotonic_ms()
        if request.unit not in ALL_UNITS:
            return
        try:
            decoded = self.decoder.decode(request.pdu)
        except Exception:  # pylint: disable=broad-except
            decoded = None
        if decoded is None:
            return
        decoded.unit_id = decoded.transaction_id = request.unit
        response = self.hub.respond(decoded)
        if response is None or not response.should_respond:
            return
        packet, malformed = self.hub.outgoing(response, decoded, self.framer, rtu=True)
        if self.jitter[1] > 0:
            delay = self.jitter_random.uniform(*self.jitter) / 1000.0
        else:
            delay = self.hub.reply_delay_ms.get(request.unit, 0) / 1000.0
        if delay <= 0:
            self._reply(request, packet, malformed)
            return
        self.busy = self.in_order
        self.loop.call_later(delay, self._reply_due, request, packet, malformed)

    def _reply_due(self, request, packet, malformed):
        self._reply(request, packet, malformed)
        if self.busy:
            self.busy = False
            self._take_up_waiting()

    def _take_up_waiting(self):
        while self.waiting and not self.busy:
            self._take_up(self.waiting.popleft())

    def _reply(self, request, packet, malformed):
        request.replied = monotonic_ms()
        self.replies += 1
        self.corrupt_sent += malformed
        data = packet + packet if self.twice.due() else packet
        stray = bytes([self.stray_random.randrange(256)]) if self.stray_after.due() else None
        # A stray byte after a reply: alternately in the reply's own write and
        # 2 ms after it.
        if stray is not None and self.stray_after.done % 2:
            data += stray
            stray = None
        self._write(data)
        if stray is not None:
            self.loop.call_later(0.002, self._write, stray)

    def _schedule_stray_idle(self):
        if self.stray_timer is not None:
            self.stray_timer.cancel()
            self.stray_timer = None
        if self.stray_idle_ms > 0:
            self.stray_timer = self.loop.call_later(self.stray_idle_ms / 1000.0, self._stray_idle)

    def _stray_idle(self):
        self.stray_timer = None
        noise = bytes(self.stray_random.randrange(256) for _ in range(self.stray_random.randint(1, 3)))
        if self._write(noise):
            self.stray_bytes += len(noise)
        self._schedule_stray_idle()

    # -- stdin commands --
    def cmd_inorder(self, words, _line):
        if len(words) > 1 or words and words[0] not in ("on", "off"):
            raise ValueError("usage: inorder [on|off]")
        if words:
            self.in_order = words[0] == "on"
            if not self.in_order:
                # Those waiting are taken up now, each on its own timer.
                self.busy = False
                self._take_up_waiting()
        return "OK " + ("on" if self.in_order else "off")

    def cmd_jitter(self, words, _line):
        if len(words) not in (0, 2):
            raise ValueError("usage: jitter [LO HI]")
        if words:
            self.jitter = delay_range(int(words[0]), int(words[1]))
        return f"OK {self.jitter[0]} {self.jitter[1]}"

    def cmd_strayidle(self, words, _line):
        period = every_n(words, "strayidle")
        if period is not None:
            self.stray_idle_ms = period
            self._schedule_stray_idle()
        return f"OK {self.stray_idle_ms} {self.stray_bytes}"

    def cmd_strayafter(self, words, _line):
        return self.stray_after.command(words, "strayafter")

    def cmd_twice(self, words, _line):
        return self.twice.command(words, "twice")

    def cmd_linestats(self, _words, _line):
        return (f"OK requests={self.requests} replies={self.replies} stray={self.stray_bytes} "
                f"strayafter={self.stray_after.done} twice={self.twice.done} "
                f"corrupt={self.corrupt_sent} maxqueue={self.max_queue}")

    def cmd_rtulog(self, _words, _line):
        return " ".join(["OK"] + [request.text() for request in self.log])


def delay_range(low, high):
    """(LO, HI) of a reply jitter in ms; (0, 0) is none."""
    if not 0 <= low <= high:
        raise ValueError("LO and HI must be 0 <= LO <= HI")
    return low, high


class EveryNth:
    """Every Nth of the replies (0: none), counted from when N was set, and how
    many have been such an Nth one since start."""

    def __init__(self, every):
        self.every, self.counted, self.done = every, 0, 0

    def due(self):
        """One more reply: whether it is an Nth one."""
        if self.every <= 0:
            return False
        self.counted += 1
        if self.counted % self.every:
            return False
        self.done += 1
        return True

    def command(self, words, name):
        """"NAME [N]": sets N (and counts afresh) unless only a report is asked."""
        every = every_n(words, name)
        if every is not None:
            self.every, self.counted = every, 0
        return f"OK {self.every} {self.done}"


def every_n(words, name):
    """The N of "NAME [N]" (0 or more), or None when only a report is asked."""
    if len(words) > 1:
        raise ValueError(f"usage: {name} [N]")
    if not words:
        return None
    every = int(words[0])
    if every < 0:
        raise ValueError("N must be 0 or more")
    return every


class _QuietCancelFilter(logging.Filter):
    """pymodbus 3.0 logs an ERROR each time a master disconnects normally and
    for every exception reply; both are ordinary hub behaviour here."""

    NOISE = ("has been canceled", "has been cancelled", "aborting active session",
             "Exception Response(")

    def filter(self, record):
        message = record.getMessage()
        return not any(noise in message for noise in self.NOISE)


def parse_args(argv):
    parser = argparse.ArgumentParser(description="VelkarHub simulator (Modbus TCP/RTU slave)")
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--tcp-port", type=int, default=None,
                        help="TCP port, 0 picks a free one (default 1502 when --rtu is not given)")
    parser.add_argument("--rtu", metavar="DEVICE", default=None, help="serve Modbus RTU on this serial device")
    parser.add_argument("--baud", type=int, default=9600)
    parser.add_argument("--info-v2", type=int, default=60, help="second firmware word 4x501")
    parser.add_argument("--info-v4", type=int, default=6, help="fourth firmware word 4x503")
    parser.add_argument("--freeze-watchdog", action="store_true", help="start with the watchdog 4x606 stopped")
    parser.add_argument("--time-needed", action="store_true", help="start with bit 0 of 4x511 set")
    parser.add_argument("--exit-on-eof", action="store_true", help="exit when stdin ends")
    parser.add_argument("--silent", default="", metavar="UNIT[,UNIT...]",
                        help="units that drop every request from the start")
    parser.add_argument("--reply-delay", type=int, default=0, metavar="MS",
                        help="send every reply MS milliseconds after its request")
    parser.add_argument("--corrupt-every", type=int, default=0, metavar="N",
                        help="make every Nth reply malformed (see the corrupt command)")
    parser.add_argument("--wrong-unit-every", type=int, default=0, metavar="N",
                        help="make every Nth reply come from another unit (see the wrongunit command)")
    parser.add_argument("--busy-reads", action="append", default=[], metavar="UNIT:REG:N",
                        help="answer the first N reads of UNIT that start at register REG with exception 6")
    parser.add_argument("--group-busy", action="store_true",
                        help="every group-data request stays busy (status 1 at 4x1305) for ever")
    parser.add_argument("--reuse-port", action="store_true", help="open the TCP socket with SO_REUSEPORT")
    parser.add_argument("--ident", default="VelkarHub Sim", metavar="TEXT",
                        help="the identification text 4x9000..4x9014 (at most 15 characters)")
    parser.add_argument("--close-connections", action="store_true",
                        help="close every TCP connection as soon as it is accepted")
    parser.add_argument("--in-order", action="store_true",
                        help="over RTU take up one request at a time, in order (see the inorder command)")
    parser.add_argument("--reply-jitter", default="0:0", metavar="LO:HI",
                        help="over RTU draw each reply's delay from LO..HI ms (see the jitter command)")
    parser.add_argument("--seed", type=int, default=1, help="seed of the random jitter and stray bytes")
    parser.add_argument("--stray-idle", type=int, default=0, metavar="MS",
                        help="over RTU write 1 to 3 stray bytes every MS ms (see the strayidle command)")
    parser.add_argument("--stray-after", type=int, default=0, metavar="N",
                        help="over RTU a stray byte follows every Nth reply (see the strayafter command)")
    parser.add_argument("--twice", type=int, default=0, metavar="N",
                        help="over RTU write every Nth reply twice (see the twice command)")
    args = parser.parse_args(argv)
    try:
        args.reply_jitter = delay_range(*(int(part) for part in args.reply_jitter.split(":")))
    except (TypeError, ValueError):
        parser.error("--reply-jitter takes LO:HI, 0 <= LO <= HI")
    for name in ("reply_delay", "corrupt_every", "wrong_unit_every", "stray_idle", "stray_after", "twice"):
        if getattr(args, name) < 0:
            parser.error(f"--{name.replace('_', '-')} must be 0 or more")
    busy = {}
    for item in args.busy_reads:
        try:
            unit, register, count = (int(part) for part in item.split(":"))
        except ValueError:
            parser.error("--busy-reads takes UNIT:REG:N")
        if unit not in ALL_UNITS or not 1 <= register <= 65536 or count < 0:
            parser.error(f"--busy-reads: UNIT among {', '.join(str(u) for u in ALL_UNITS)}, "
                         "REG 1..65536, N 0 or more")
        busy[(unit, register)] = count
    args.busy_reads = busy
    if len(args.ident) > IDENT_LENGTH or any(ord(c) > 0xFFFF for c in args.ident):
        parser.error(f"--ident takes at most {IDENT_LENGTH} characters, each fitting a register")
    try:
        args.silent = [int(u) for u in args.silent.split(",") if u.strip()]
    except ValueError:
        parser.error("--silent takes unit numbers separated by commas")
    if any(u not in ALL_UNITS for u in args.silent):
        parser.error(f"--silent units must be among {', '.join(str(u) for u in ALL_UNITS)}")
    if args.tcp_port is None and args.rtu is None:
        args.tcp_port = 1502
    if args.tcp_port is not None and not 0 <= args.tcp_port <= 65535:
        parser.error("--tcp-port must be 0..65535")
    return args


def emit(line):
    try:
        sys.stdout.write(line + "\n")
        sys.stdout.flush()
    except (BrokenPipeError, ValueError, OSError):
        pass


def start_stdin_reader(loop, hub, stop, exit_on_eof):
    """Read commands on a thread (works for pipes, terminals, files and
    /dev/null alike) and run each one on the event loop."""

    def run_command(line):
        answer = hub.command(line)
        emit(answer)
        if line.split()[:1] == ["quit"]:
            stop()

    def reader():
        # Plain reads on file descriptor 0: a thread blocked inside sys.stdin
        # would hold its buffer lock while the interpreter shuts down.
        pending = b""
        while True:
            try:
                chunk = os.read(0, 4096)
            except OSError:
                break
            if not chunk:
                break
            pending += chunk
            *lines, pending = pending.split(b"\n")
            for raw in lines:
                line = raw.decode("latin-1").rstrip("\r")
                loop.call_soon_threadsafe(run_command, line)
        if pending.strip():
            loop.call_soon_threadsafe(run_command, pending.decode("latin-1").rstrip("\r"))
        if exit_on_eof:
            loop.call_soon_threadsafe(stop)

    threading.Thread(target=reader, name="stdin", daemon=True).start()


async def main(argv):
    args = parse_args(argv)
    # pymodbus configures the root logger when it is imported: take it over.
    logging.basicConfig(stream=sys.stderr, level=logging.WARNING, force=True,
                        format="hubsim: %(levelname)s %(name)s: %(message)s")
    for handler in logging.getLogger().handlers:
        handler.addFilter(_QuietCancelFilter())

    loop = asyncio.get_running_loop()
    hub = Hub(args)
    HubTcpHandler.hub = hub
    finished = asyncio.Event()
    servers, tasks = [], []

    tcp_port = "-"
    if args.tcp_port is not None:
        tcp = ModbusTcpServer(hub.context, framer=HubSocketFramer, address=(args.host, args.tcp_port),
                              handler=HubTcpHandler, allow_reuse_address=True,
                              allow_reuse_port=args.reuse_port)
        servers.append(tcp)
        serve = asyncio.create_task(tcp.serve_forever())
        tasks.append(serve)
        # serve_forever() fails (port in use) without resolving "serving".
        await asyncio.wait({serve, tcp.serving}, return_when=asyncio.FIRST_COMPLETED)
        if not tcp.serving.done():
            serve.result()  # raises the bind error
        tcp_port = str(tcp.server.sockets[0].getsockname()[1])

    try:
        hub.line.start(loop)
    except (OSError, ValueError) as exc:
        raise OSError(f"cannot open serial device {args.rtu}: {exc}") from exc
    rtu_device = "-" if args.rtu is None else args.rtu

    def stop():
        finished.set()

    for sig in (signal.SIGTERM, signal.SIGINT):
        loop.add_signal_handler(sig, stop)

    start = loop.time()
    ticks = 0

    def tick():
        nonlocal ticks
        hub.tick()
        ticks += 1
        loop.call_at(start + (ticks + 1) * WATCHDOG_PERIOD_S, tick)

    loop.call_at(start + WATCHDOG_PERIOD_S, tick)
    start_stdin_reader(loop, hub, stop, args.exit_on_eof)
    emit(f"READY tcp={tcp_port} rtu={rtu_device}")

    await finished.wait()
    for server in servers:
        try:
            await asyncio.wait_for(server.shutdown(), 2)
        except (asyncio.TimeoutError, OSError):
            pass
    hub.line.close()
    for task in tasks:
        task.cancel()


if __name__ == "__main__":
    try:
        asyncio.run(main(sys.argv[1:]))
    except OSError as exc:
        print(f"hubsim: {exc}", file=sys.stderr, flush=True)
        sys.exit(1)
    except KeyboardInterrupt:
        pass
