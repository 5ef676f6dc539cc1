{
 "name": "Shader Graphs/Tank",
 "properties": [
  "_MainTex",
  "_BumpTex",
  "_CamoTex",
  "_CamoIntensity",
  "_Metallic",
  "_Smoothness",
  "_Offset",
  "_Color"
 ]
}
