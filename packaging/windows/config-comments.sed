# The example config's comments for Windows (scripts/package-windows): a udp
# pulse from PowerShell instead of bash, the lines of a GPI manager component
# and a COM port instead of a serial device, the journal's Windows folder.
s|^// machine (try: printf 'lane1' > /dev/udp/127.0.0.1/7400 in bash); a contact on$|// machine. Try it in PowerShell:\
//   $u = New-Object Net.Sockets.UdpClient; $u.Send([byte[]][char[]]'lane1', 5, '127.0.0.1', 7400)\
// A line of the GPI manager component that GPI equipment installs is given by|
s|^// a serial port would be, for example, gpi3=serial:/dev/ttyUSB0:CTS\.$|// its own name after gpi3= ("..." lists the names on this PC); a contact on a\
// serial port would be, for example, gpi3=serial:COM3:CTS.|
s|^// (~/.local/state/zentrel/journal.sqlite); a file name puts it there instead\.$|// (%LOCALAPPDATA%\\Zentrel\\journal.sqlite); a file name puts it there instead.|
