0,"Sysop"
