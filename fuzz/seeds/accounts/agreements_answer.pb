
b€âÏª"2.1*Terms2Default text.:
UsloviyarussianB
Tekst.russianB
Klingon.klingon
'€âÏª"2.1*Privacy2Privacy text.äâÏªÀ±ôª